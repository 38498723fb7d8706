#include "vyra_kernel/metric.hpp"

#include <cmath>
#include <cstdint>

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"

namespace vyra_kernel {

double fsDistance(HomVec4 a, HomVec4 b) noexcept {
    const double norm_a = a.norm();
    const double norm_b = b.norm();
    if (norm_a < NORM_FLOOR || norm_b < NORM_FLOOR) return 0.0;
    const double d = std::fabs(HomVec4::dot(a, b)) / (norm_a * norm_b);
    // The smaller of d and 1, with a NaN d taken as 1 so that the distance is 0.
    const double cos_theta = d < 1.0 ? d : 1.0;
    return crAcos(cos_theta);
}

double wFromDistance(double s_meters, double R_meters) noexcept {
    const double diameter = 2.0 * R_meters;
    return crCos(s_meters / diameter);
}

double sFromW(double W, double R_meters) noexcept {
    // The smaller of W and 1 (a NaN W becomes 1), then the larger of that and -1.
    const double below_one = W < 1.0 ? W : 1.0;
    const double W_clamped = below_one > -1.0 ? below_one : -1.0;
    const double diameter = 2.0 * R_meters;
    return diameter * crAcos(W_clamped);
}

double cordicInvSqrt(double x) noexcept {
    constexpr std::uint64_t magic = 0x5FE6EB50C7B537A9;
    if (x <= 0.0) return 0.0;
    // A NaN is passed back as it came; its pattern shifted right could exceed the magic.
    if (std::isnan(x)) return x;
    const auto bits = detail::bitCast<std::uint64_t>(x);
    auto y = detail::bitCast<double>(magic - (bits >> 1));
    const double half_x = 0.5 * x;
    for (int step = 0; step < 3; ++step) {
        const double hxy = half_x * y;
        const double hxyy = hxy * y;
        y = y * (1.5 - hxyy);
    }
    return y;
}

}  // namespace vyra_kernel
