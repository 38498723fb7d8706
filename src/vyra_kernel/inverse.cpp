#include "vyra_kernel/pgl4.hpp"

#include <cmath>
#include <cstddef>

namespace vyra_kernel {

namespace {
// Determinants smaller than this in magnitude are left alone rather than scaled hugely.
constexpr double DET_FLOOR = 1e-15;
// The iteration stops once every entry of M X is this close to the identity.
constexpr double RESIDUAL_TOLERANCE = 1e-12;
}  // namespace

PGL4 PGL4::normalizeDet() const {
    const double d = det();
    // A NaN determinant fails this test and is scaled, which makes every entry NaN.
    if (std::fabs(d) < DET_FLOOR) return *this;
    // det scales with the fourth power of a common factor.
    const double det_scale = std::pow(std::fabs(d), -0.25);
    PGL4 result = *this;
    for (double& entry : result.data) {
        entry = det_scale * entry;
    }
    return result;
}

// Regularised Newton-Schulz iteration X <- X (2I - M X) for M = self + delta I, started from
// X0 = M^T / |M|_F^2, which makes it converge for every non-singular M.
PGL4 PGL4::inverse(double delta, std::uint32_t max_iter) const {
    const PGL4 I4 = identity();
    PGL4 m_reg = *this;
    for (std::size_t i = 0; i < 4; ++i) {
        m_reg.set(i, i, m_reg.get(i, i) + delta);
    }
    const PGL4 mt = m_reg.transpose();

    double norm_sq = 0.0;
    for (const double e : m_reg.data) {
        norm_sq = norm_sq + e * e;
    }

    PGL4 x = mt;
    for (double& entry : x.data) {
        entry = entry / norm_sq;
    }

    if (max_iter == 0) return x;
    // The residual check's product M X is also the next update's M X: two products a step.
    PGL4 mx = mul(m_reg, x);
    for (std::uint32_t iter = 0; iter < max_iter; ++iter) {
        PGL4 two_i_minus_mx{};
        for (std::size_t i = 0; i < 16; ++i) {
            two_i_minus_mx.data[i] = 2.0 * I4.data[i] - mx.data[i];
        }
        x = mul(x, two_i_minus_mx);

        mx = mul(m_reg, x);
        double residual = 0.0;
        for (std::size_t i = 0; i < 16; ++i) {
            // A NaN difference loses the comparison and is passed over.
            const double diff = std::fabs(mx.data[i] - I4.data[i]);
            if (diff > residual) residual = diff;
        }
        if (residual < RESIDUAL_TOLERANCE) break;
    }
    return x;
}

}  // namespace vyra_kernel
