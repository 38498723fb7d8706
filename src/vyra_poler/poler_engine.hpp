#pragma once

#include <span>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"
#include "vyra_kernel/simd_path.hpp"

namespace vyra_poler {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// Pi_Lambda of one Jc and delta, computed once and handed to every step that shares them. A type
// of its own, so that Jc cannot be passed where the projector is meant.
struct Projector {
    PGL4 pi_lambda;
};

// One step p -> scale * (p - eta * Pi * (D p + gamma J p + grad_F)), blended with its unit
// rescaling by mix. The engine holds only the projector's regularisation.
struct PolerEngine {
    double delta;

    [[nodiscard]] static constexpr PolerEngine initDefault() noexcept;
    [[nodiscard]] PGL4 computeDissipator(const PGL4& L) const noexcept;
    [[nodiscard]] PGL4 computeResonanceMatrix(const PGL4& A) const noexcept;
    [[nodiscard]] HomVec4 step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                               const PGL4& Jc, double eta, double gamma, double mix) const noexcept;
    // computeProjector(Jc, delta), bit for bit what step() computes for that Jc.
    [[nodiscard]] Projector projector(const PGL4& Jc) const noexcept;
    // step() with Pi_Lambda given instead of rebuilt: bit for bit step() with the projector's Jc.
    [[nodiscard]] HomVec4 step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                               const Projector& projector, double eta, double gamma,
                               double mix) const noexcept;
    // results[i] = step(positions[i], D, J, grad_F[i], projector, eta, gamma, mix), bit for bit.
    // All spans must have the same size (a mismatch stops the program); results may be
    // positions itself, but no other overlap is allowed.
    void stepBatch(std::span<const HomVec4> positions, const PGL4& D, const PGL4& J,
                   std::span<const HomVec4> grad_F, const Projector& projector, double eta,
                   double gamma, double mix, std::span<HomVec4> results) const noexcept;
    [[nodiscard]] HomVec4 stepSimple(HomVec4 position, const PGL4& J, const PGL4& Jc, double eta,
                                     double gamma, double mix) const noexcept;
};

namespace detail {

// PolerEngine::stepBatch on the given vector path, which the processor must support.
void stepBatchOn(vyra_kernel::detail::SimdPath path, std::span<const HomVec4> positions,
                 const PGL4& D, const PGL4& J, std::span<const HomVec4> grad_F,
                 const Projector& projector, double eta, double gamma, double mix,
                 std::span<HomVec4> results) noexcept;

}  // namespace detail

constexpr PolerEngine PolerEngine::initDefault() noexcept {
    return PolerEngine{.delta = 1e-10};
}

}  // namespace vyra_poler
