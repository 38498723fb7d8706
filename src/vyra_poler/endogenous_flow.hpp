#pragma once

#include <cstdint>

#include "vyra_poler/node.hpp"
#include "vyra_poler/pi1_loop.hpp"

namespace vyra_poler {

// Three plane rotations (x-y by omega, z-w by phi, x-z by psi per unit of time) that move nodes.
struct EndogenousFlow {
    double omega, phi, psi;

    [[nodiscard]] static constexpr EndogenousFlow initDefault() noexcept;
    // (Rxy(omega dt) * Rzw(phi dt)) * Rxz(psi dt); dt = 0 gives the identity exactly.
    [[nodiscard]] PGL4 flowMatrix(double dt) const noexcept;
    // config = flowMatrix(dt) * config, both counters advance (saturating, see VyraNode), and
    // the configuration is rescaled to determinant +-1 whenever step_count reaches a
    // multiple of RENORM_EVERY.
    void step(VyraNode& node, double dt) const noexcept;
    // n_loops * PI1_STEPS_PER_LOOP times: config = PI1_STEP_ROTATION * config and path_steps
    // advances. The count is formed in 64 bits, so every n_loops is honoured (at most
    // 429496729500 steps); path_steps saturates. Reads no flow parameter, leaves step_count
    // alone and never renormalises.
    void traversePi1(VyraNode& node, std::uint32_t n_loops) const noexcept;
};

constexpr EndogenousFlow EndogenousFlow::initDefault() noexcept {
    return EndogenousFlow{.omega = 0.1, .phi = 0.05, .psi = 0.02};
}

}  // namespace vyra_poler
