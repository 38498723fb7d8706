#include "vyra_poler/poler_engine.hpp"

#include <cstddef>

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"

namespace vyra_poler {

PGL4 PolerEngine::computeDissipator(const PGL4& L) const noexcept {
    return PGL4::mul(L, L.transpose());
}

PGL4 PolerEngine::computeResonanceMatrix(const PGL4& A) const noexcept {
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

// Four states at a time, one in each lane: X holds the x of the four positions, and so on. Per
// lane every operation is the one advance() does, in its order, so each state gets its bits.
// A block is read whole before its results are written, so results may be positions itself.
[[gnu::always_inline]] inline void advanceBlocks(const HomVec4* positions, const PGL4& D,
                                                 const PGL4& J, const HomVec4* grad_F,
                                                 const PGL4& pi_lambda, double eta, double gamma,
                                                 double mix, HomVec4* results, std::size_t blocks) {
    using vyra_kernel::detail::V4;
    const double one_minus_mix = 1.0 - mix;
    // Every matrix entry spread over the four lanes once, not once per block.
    V4 d[16], j[16], pi[16];
    VYRA_UNROLL(16)
    for (std::size_t i = 0; i < 16; ++i) {
        const double dd = D.data[i], jj = J.data[i], pp = pi_lambda.data[i];
        d[i] = V4{dd, dd, dd, dd};
        j[i] = V4{jj, jj, jj, jj};
        pi[i] = V4{pp, pp, pp, pp};
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        V4 P[4], G[4];
        VYRA_UNROLL(4)
        for (std::size_t i = 0; i < 4; ++i) {
            P[i] = *vyra_kernel::detail::in4(positions[4 * b + i]);
            G[i] = *vyra_kernel::detail::in4(grad_F[4 * b + i]);
        }
        vyra_kernel::detail::transpose4(P);
        vyra_kernel::detail::transpose4(G);
        V4 force[4];
        VYRA_UNROLL(4)
        for (std::size_t row = 0; row < 4; ++row) {
            V4 Dp = V4{};
            V4 Jp = V4{};
            VYRA_UNROLL(4)
            for (std::size_t col = 0; col < 4; ++col) {
                Dp = Dp + d[col * 4 + row] * P[col];
                Jp = Jp + j[col * 4 + row] * P[col];
            }
            force[row] = (Dp + gamma * Jp) + G[row];
        }
        V4 p_new[4];
        VYRA_UNROLL(4)
        for (std::size_t row = 0; row < 4; ++row) {
            V4 projected = V4{};
            VYRA_UNROLL(4)
            for (std::size_t col = 0; col < 4; ++col)
                projected = projected + pi[col * 4 + row] * force[col];
            p_new[row] = P[row] - eta * projected;
        }
        const V4 norm_sq = ((p_new[0] * p_new[0] + p_new[1] * p_new[1]) + p_new[2] * p_new[2]) +
                           p_new[3] * p_new[3];
        V4 inv_norm;
        vyra_kernel::detail::cordicInvSqrt4(norm_sq, inv_norm);
        const V4 scale = one_minus_mix + mix * inv_norm;
        V4 result[4];
        VYRA_UNROLL(4)
        for (std::size_t row = 0; row < 4; ++row)
            result[row] = scale * p_new[row];
        vyra_kernel::detail::transpose4(result);
        VYRA_UNROLL(4)
        for (std::size_t i = 0; i < 4; ++i)
            *vyra_kernel::detail::out4(results[4 * b + i]) = result[i];
    }
}

void advanceBlocksBaseline(const HomVec4* positions, const PGL4& D, const PGL4& J,
                           const HomVec4* grad_F, const PGL4& pi_lambda, double eta, double gamma,
                           double mix, HomVec4* results, std::size_t blocks) {
    advanceBlocks(positions, D, J, grad_F, pi_lambda, eta, gamma, mix, results, blocks);
}

VYRA_AVX2_COPY void advanceBlocksAvx2(const HomVec4* positions, const PGL4& D, const PGL4& J,
                                      const HomVec4* grad_F, const PGL4& pi_lambda, double eta,
                                      double gamma, double mix, HomVec4* results,
                                      std::size_t blocks) {
    advanceBlocks(positions, D, J, grad_F, pi_lambda, eta, gamma, mix, results, blocks);
}

}  // namespace

Projector PolerEngine::projector(const PGL4& Jc) const noexcept {
    return Projector{vyra_kernel::computeProjector(Jc, delta)};
}

// cppcheck-suppress passedByValue ; points are passed by value throughout the interface
HomVec4 PolerEngine::step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                          const PGL4& Jc, double eta, double gamma, double mix) const noexcept {
    // Rebuilt on every call: the step keeps nothing between calls.
    return advance(position, D, J, grad_F, projector(Jc).pi_lambda, eta, gamma, mix);
}

// cppcheck-suppress passedByValue ; points are passed by value throughout the interface
HomVec4 PolerEngine::step(HomVec4 position, const PGL4& D, const PGL4& J, HomVec4 grad_F,
                          const Projector& projector, double eta, double gamma,
                          double mix) const noexcept {
    return advance(position, D, J, grad_F, projector.pi_lambda, eta, gamma, mix);
}

void PolerEngine::stepBatch(std::span<const HomVec4> positions, const PGL4& D, const PGL4& J,
                            std::span<const HomVec4> grad_F, const Projector& projector, double eta,
                            double gamma, double mix, std::span<HomVec4> results) const noexcept {
    detail::stepBatchOn(vyra_kernel::detail::activeSimdPath(), positions, D, J, grad_F, projector,
                        eta, gamma, mix, results);
}

namespace detail {

void stepBatchOn(vyra_kernel::detail::SimdPath path, std::span<const HomVec4> positions,
                 const PGL4& D, const PGL4& J, std::span<const HomVec4> grad_F,
                 const Projector& projector, double eta, double gamma, double mix,
                 std::span<HomVec4> results) noexcept {
    vyra_kernel::detail::requireSameSize(positions.size(), grad_F.size());
    vyra_kernel::detail::requireSameSize(positions.size(), results.size());
    const std::size_t blocks = positions.size() / 4;
    if (path == vyra_kernel::detail::SimdPath::avx2)
        advanceBlocksAvx2(positions.data(), D, J, grad_F.data(), projector.pi_lambda, eta, gamma,
                          mix, results.data(), blocks);
    else
        advanceBlocksBaseline(positions.data(), D, J, grad_F.data(), projector.pi_lambda, eta,
                              gamma, mix, results.data(), blocks);
    for (std::size_t i = blocks * 4; i < positions.size(); ++i)
        results[i] = advance(positions[i], D, J, grad_F[i], projector.pi_lambda, eta, gamma, mix);
}

}  // namespace detail

// cppcheck-suppress passedByValue ; points are passed by value throughout the interface
HomVec4 PolerEngine::stepSimple(HomVec4 position, const PGL4& J, const PGL4& Jc, double eta,
                                double gamma, double mix) const noexcept {
    // The simple step's dissipator is the identity (force p + gamma J p), not zero.
    return step(position, PGL4::identity(), J, HomVec4::init(0.0, 0.0, 0.0, 0.0), Jc, eta, gamma,
                mix);
}

}  // namespace vyra_poler
