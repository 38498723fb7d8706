#include "vyra_kernel/pgl4.hpp"

#include <cmath>
#include <cstddef>

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/simd_path.hpp"

namespace vyra_kernel {

namespace {
// Determinants smaller than this in magnitude are left alone rather than scaled hugely.
constexpr double DET_FLOOR = 1e-15;
// The iteration stops once every entry of M X is this close to the identity.
constexpr double RESIDUAL_TOLERANCE = 1e-12;
}  // namespace

PGL4 PGL4::normalizeDet() const noexcept {
    const double d = det();
    // A NaN determinant fails this test and is scaled, which makes every entry NaN.
    if (std::fabs(d) < DET_FLOOR) return *this;
    // det scales with the fourth power of a common factor.
    const double det_scale = crInvFourthRoot(std::fabs(d));
    PGL4 result = *this;
    for (double& entry : result.data) {
        entry = det_scale * entry;
    }
    return result;
}

namespace {

using detail::in4;
using detail::out4;
using detail::V4;

// Regularised Newton-Schulz iteration X <- X (2I - M X) for M = self + delta I, started from
// X0 = M^T / |M|_F^2, which makes it converge for every non-singular M. Entry-wise steps run
// four entries at a time in storage order; each entry gets the scalar operations.
[[gnu::always_inline]] inline PGL4 newtonSchulz(const PGL4& self, double delta,
                                                std::uint32_t max_iter) {
    const PGL4 I4 = PGL4::identity();
    PGL4 m_reg = self;
    for (std::size_t i = 0; i < 4; ++i) {
        m_reg.set(i, i, m_reg.get(i, i) + delta);
    }
    const PGL4 mt = m_reg.transpose();

    // One sum in storage order: it stays scalar.
    double norm_sq = 0.0;
    for (const double e : m_reg.data) {
        norm_sq = norm_sq + e * e;
    }

    PGL4 x;
    VYRA_UNROLL(4)
    for (std::size_t i = 0; i < 16; i += 4)
        *out4(&x.data[i]) = *in4(&mt.data[i]) / norm_sq;

    if (max_iter == 0) return x;
    // The residual check's product M X is also the next update's M X: two products a step.
    PGL4 mx = detail::run::mulColumns(m_reg, x);
    for (std::uint32_t iter = 0; iter < max_iter; ++iter) {
        PGL4 two_i_minus_mx;
        VYRA_UNROLL(4)
        for (std::size_t i = 0; i < 16; i += 4)
            *out4(&two_i_minus_mx.data[i]) = 2.0 * *in4(&I4.data[i]) - *in4(&mx.data[i]);
        x = detail::run::mulColumns(x, two_i_minus_mx);

        mx = detail::run::mulColumns(m_reg, x);
        // The largest |entry - identity|, a NaN difference passed over (it loses every
        // comparison). The largest of the others does not depend on the order of comparison.
        V4 residual = V4{};
        VYRA_UNROLL(4)
        for (std::size_t i = 0; i < 16; i += 4) {
            const V4 diff = *in4(&mx.data[i]) - *in4(&I4.data[i]);
            const V4 magnitude = diff < 0.0 ? -diff : diff;
            residual = magnitude > residual ? magnitude : residual;
        }
        // No lane is NaN, so a plain comparison picks what fmax would, and needs no call.
        const double r01 = residual[0] > residual[1] ? residual[0] : residual[1];
        const double r23 = residual[2] > residual[3] ? residual[2] : residual[3];
        const double largest = r01 > r23 ? r01 : r23;
        if (largest < RESIDUAL_TOLERANCE) break;
    }
    return x;
}

PGL4 newtonSchulzBaseline(const PGL4& self, double delta, std::uint32_t max_iter) {
    return newtonSchulz(self, delta, max_iter);
}

VYRA_AVX2_COPY PGL4 newtonSchulzAvx2(const PGL4& self, double delta, std::uint32_t max_iter) {
    return newtonSchulz(self, delta, max_iter);
}

}  // namespace

PGL4 detail::inverseOn(SimdPath path, const PGL4& self, double delta,
                       std::uint32_t max_iter) noexcept {
    if (path == SimdPath::avx2) return newtonSchulzAvx2(self, delta, max_iter);
    return newtonSchulzBaseline(self, delta, max_iter);
}

PGL4 PGL4::inverse(double delta, std::uint32_t max_iter) const noexcept {
    if (detail::productsOnAvx2()) return newtonSchulzAvx2(*this, delta, max_iter);
    return newtonSchulzBaseline(*this, delta, max_iter);
}

}  // namespace vyra_kernel
