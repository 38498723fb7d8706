#include "vyra_kernel/operators.hpp"

#include <cstddef>

namespace vyra_kernel {

namespace {
// The projector's inner inverse is capped here; the cap shapes the result for weak directions.
constexpr std::uint32_t PROJECTOR_INVERSE_STEPS = 8;
}  // namespace

PGL4 computeResonance(const PGL4& a) noexcept {
    const PGL4 at = a.transpose();
    PGL4 result{};
    for (std::size_t i = 0; i < 16; ++i) {
        result.data[i] = a.data[i] - at.data[i];
    }
    return result;
}

PGL4 computeProjector(const PGL4& jc, double delta) noexcept {
    const PGL4 I4 = PGL4::identity();
    const PGL4 jct = jc.transpose();
    PGL4 jjt = PGL4::mul(jc, jct);
    for (std::size_t i = 0; i < 4; ++i) {
        jjt.set(i, i, jjt.get(i, i) + delta);
    }
    // inverse() adds delta to the diagonal once more: the regularisation is 2 delta.
    const PGL4 jjt_inv = jjt.inverse(delta, PROJECTOR_INVERSE_STEPS);
    const PGL4 middle = PGL4::mul(jct, jjt_inv);
    const PGL4 projector_part = PGL4::mul(middle, jc);
    PGL4 pi_lambda = I4;
    for (std::size_t i = 0; i < 16; ++i) {
        pi_lambda.data[i] = pi_lambda.data[i] - projector_part.data[i];
    }
    return pi_lambda;
}

PGL4 deformedTensorProduct(const PGL4& x, const PGL4& y, double epsilon) noexcept {
    const PGL4 linear = PGL4::mul(x, y);
    PGL4 result = linear;
    for (std::size_t i = 0; i < 16; ++i) {
        // Always evaluated, so epsilon = 0 with an infinite entry still gives NaN there.
        const double scaled = epsilon * x.data[i];
        result.data[i] = result.data[i] + scaled * y.data[i];
    }
    return result;
}

}  // namespace vyra_kernel
