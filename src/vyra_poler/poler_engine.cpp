#include "vyra_poler/poler_engine.hpp"

#include <cstddef>

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"

namespace vyra_poler {

PolerEngine PolerEngine::initDefault() {
    return PolerEngine{.delta = 1e-10};
}

PGL4 PolerEngine::computeDissipator(const PGL4& L) const {
    return PGL4::mul(L, L.transpose());
}

PGL4 PolerEngine::computeResonanceMatrix(const PGL4& A) const {
    return vyra_kernel::computeResonance(A);
}

namespace {

// The step after Pi_Lambda is known; every form of the step goes through here.
HomVec4 advance(HomVec4 p, const PGL4& D, const PGL4& J, HomVec4 grad_F, const PGL4& pi_lambda,
                double eta, double gamma, double mix) {
    const HomVec4 Dp = D.apply(p);
    const HomVec4 Jp = J.apply(p);
    const HomVec4 force = HomVec4::init((Dp.x + gamma * Jp.x) + grad_F.x,  //
                                        (Dp.y + gamma * Jp.y) + grad_F.y,  //
                                        (Dp.z + gamma * Jp.z) + grad_F.z,  //
                                        (Dp.w + gamma * Jp.w) + grad_F.w);
    const HomVec4 projected = pi_lambda.apply(force);
    const HomVec4 p_new = HomVec4::init(p.x - eta * projected.x, p.y - eta * projected.y,
                                        p.z - eta * projected.z, p.w - eta * projected.w);
    // The squared norm goes in; cordicInvSqrt gives 1/|p_new| (0 for the zero vector).
    const double norm_sq = HomVec4::dot(p_new, p_new);
    const double inv_norm = vyra_kernel::cordicInvSqrt(norm_sq);
    const double scale = (1.0 - mix) + mix * inv_norm;
    return HomVec4::init(scale * p_new.x, scale * p_new.y, scale * p_new.z, scale * p_new.w);
}

}  // namespace

Projector PolerEngine::projector(const PGL4& Jc) const {
    return Projector{vyra_kernel::computeProjector(Jc, delta)};
}

HomVec4 PolerEngine::step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                          const PGL4& Jc, double eta, double gamma, double mix) const {
    // Rebuilt on every call: the step keeps nothing between calls.
    return advance(position, D, J, grad_F, projector(Jc).pi_lambda, eta, gamma, mix);
}

HomVec4 PolerEngine::step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                          const Projector& projector, double eta, double gamma, double mix) const {
    return advance(position, D, J, grad_F, projector.pi_lambda, eta, gamma, mix);
}

void PolerEngine::stepBatch(std::span<const HomVec4> positions, const PGL4& D, const PGL4& J,
                            std::span<const HomVec4> grad_F, const Projector& projector, double eta,
                            double gamma, double mix, std::span<HomVec4> results) const {
    vyra_kernel::detail::requireSameSize(positions.size(), grad_F.size());
    vyra_kernel::detail::requireSameSize(positions.size(), results.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        results[i] = advance(positions[i], D, J, grad_F[i], projector.pi_lambda, eta, gamma, mix);
    }
}

HomVec4 PolerEngine::stepSimple(HomVec4 position, const PGL4& J, const PGL4& Jc, double eta,
                                double gamma, double mix) const {
    // The simple step's dissipator is the identity (force p + gamma J p), not zero.
    return step(position, PGL4::identity(), J, HomVec4::init(0.0, 0.0, 0.0, 0.0), Jc, eta, gamma,
                mix);
}

}  // namespace vyra_poler
