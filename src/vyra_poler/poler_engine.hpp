#pragma once

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_poler {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// One step p -> scale * (p - eta * Pi * (D p + gamma J p + grad_F)), blended with its unit
// rescaling by mix. The engine holds only the projector's regularisation.
struct PolerEngine {
    double delta;

    [[nodiscard]] static constexpr PolerEngine initDefault() noexcept;
    [[nodiscard]] PGL4 computeDissipator(const PGL4& L) const noexcept;
    [[nodiscard]] PGL4 computeResonanceMatrix(const PGL4& A) const noexcept;
    [[nodiscard]] HomVec4 step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                               const PGL4& Jc, double eta, double gamma, double mix) const noexcept;
    [[nodiscard]] HomVec4 stepSimple(HomVec4 position, const PGL4& J, const PGL4& Jc, double eta,
                                     double gamma, double mix) const noexcept;
};

constexpr PolerEngine PolerEngine::initDefault() noexcept {
    return PolerEngine{.delta = 1e-10};
}

}  // namespace vyra_poler
