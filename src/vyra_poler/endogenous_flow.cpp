/*
 * Moves nodes by multiplying rotations onto the left of their configuration; the seed is never
 * touched. A step builds its matrix from the flow's rates and dt, while a loop traversal repeats
 * one prebuilt rotation. Both advance path_steps, but only a step advances step_count, which times
 * the determinant rescaling.
 */
#include "vyra_poler/endogenous_flow.hpp"

#include <limits>

#include "vyra_kernel/constants.hpp"
#include "vyra_kernel/correctly_rounded.hpp"

namespace vyra_poler {

namespace {

// The node's counters stop at their largest value rather than wrap (see VyraNode).
void advance(std::int64_t& path_steps) noexcept {
    // Tested before adding, because signed overflow is undefined behaviour.
    if (path_steps != std::numeric_limits<std::int64_t>::max()) ++path_steps;
}

void advance(std::uint32_t& step_count) noexcept {
    if (step_count != std::numeric_limits<std::uint32_t>::max()) ++step_count;
}

}  // namespace

PGL4 EndogenousFlow::flowMatrix(double dt) const noexcept {
    const double o = omega * dt;
    const double p = phi * dt;
    const double s = psi * dt;
    const double co = vyra_kernel::crCos(o);
    const double so = vyra_kernel::crSin(o);
    const double cp = vyra_kernel::crCos(p);
    const double sp = vyra_kernel::crSin(p);
    const double cs = vyra_kernel::crCos(s);
    const double ss = vyra_kernel::crSin(s);

    const PGL4 rxy = PGL4::fromRowMajor({{
        {co, -so, 0.0, 0.0},
        {so, co, 0.0, 0.0},
        {0.0, 0.0, 1.0, 0.0},
        {0.0, 0.0, 0.0, 1.0},
    }});
    const PGL4 rzw = PGL4::fromRowMajor({{
        {1.0, 0.0, 0.0, 0.0},
        {0.0, 1.0, 0.0, 0.0},
        {0.0, 0.0, cp, -sp},
        {0.0, 0.0, sp, cp},
    }});
    const PGL4 rxz = PGL4::fromRowMajor({{
        {cs, 0.0, -ss, 0.0},
        {0.0, 1.0, 0.0, 0.0},
        {ss, 0.0, cs, 0.0},
        {0.0, 0.0, 0.0, 1.0},
    }});
    // Applied to a point, the rightmost factor acts first: x-z, then z-w, then x-y. The planes
    // share axes, so another order gives a different motion.
    return PGL4::mul(PGL4::mul(rxy, rzw), rxz);
}

void EndogenousFlow::step(VyraNode& node, double dt) const noexcept {
    node.config = PGL4::mul(flowMatrix(dt), node.config);
    advance(node.step_count);
    advance(node.path_steps);
    // Tested after the counter has advanced, so a new node is first rescaled at the end of step
    // RENORM_EVERY, not on its first step.
    if (node.step_count % vyra_kernel::RENORM_EVERY == 0) {
        node.config = node.config.normalizeDet();
    }
}

void EndogenousFlow::traversePi1(VyraNode& node, std::uint32_t n_loops) const noexcept {
    // 64 bits: n_loops * 100 does not fit in 32 for n_loops above 42949672.
    const std::uint64_t n_steps = std::uint64_t{n_loops} * PI1_STEPS_PER_LOOP;
    // Zero loops leave the node unchanged; otherwise the cost grows by 100 matrix products per
    // loop.
    for (std::uint64_t i = 0; i < n_steps; ++i) {
        node.config = PGL4::mul(PI1_STEP_ROTATION, node.config);
        advance(node.path_steps);
    }
}

}  // namespace vyra_poler
