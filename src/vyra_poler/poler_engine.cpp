#include "vyra_poler/poler_engine.hpp"

#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"

namespace vyra_poler {

PGL4 PolerEngine::computeDissipator(const PGL4& L) const noexcept {
    return PGL4::mul(L, L.transpose());
}

PGL4 PolerEngine::computeResonanceMatrix(const PGL4& A) const noexcept {
    return vyra_kernel::computeResonance(A);
}

HomVec4 PolerEngine::step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                          const PGL4& Jc, double eta, double gamma, double mix) const noexcept {
    const HomVec4 p = position;
    const HomVec4 Dp = D.apply(p);
    const HomVec4 Jp = J.apply(p);
    const HomVec4 force = HomVec4::init((Dp.x + gamma * Jp.x) + grad_F.x,  //
                                        (Dp.y + gamma * Jp.y) + grad_F.y,  //
                                        (Dp.z + gamma * Jp.z) + grad_F.z,  //
                                        (Dp.w + gamma * Jp.w) + grad_F.w);
    // Rebuilt on every call: the step keeps nothing between calls.
    const PGL4 pi_lambda = vyra_kernel::computeProjector(Jc, delta);
    const HomVec4 projected = pi_lambda.apply(force);
    const HomVec4 p_new = HomVec4::init(p.x - eta * projected.x, p.y - eta * projected.y,
                                        p.z - eta * projected.z, p.w - eta * projected.w);
    // The squared norm goes in; cordicInvSqrt gives 1/|p_new| (0 for the zero vector).
    const double norm_sq = HomVec4::dot(p_new, p_new);
    const double inv_norm = vyra_kernel::cordicInvSqrt(norm_sq);
    const double scale = (1.0 - mix) + mix * inv_norm;
    return HomVec4::init(scale * p_new.x, scale * p_new.y, scale * p_new.z, scale * p_new.w);
}

HomVec4 PolerEngine::stepSimple(HomVec4 position, const PGL4& J, const PGL4& Jc, double eta,
                                double gamma, double mix) const noexcept {
    // The simple step's dissipator is the identity (force p + gamma J p), not zero.
    return step(position, PGL4::identity(), J, HomVec4::init(0.0, 0.0, 0.0, 0.0), Jc, eta, gamma,
                mix);
}

}  // namespace vyra_poler
