#pragma once

#include <cstdint>
#include <limits>

#include "vyra_kernel/detail/bit_cast.hpp"

namespace vyra_kernel::detail {

// The correctly rounded square root, in integer arithmetic, so that it can be evaluated while
// the program is built by any compiler (clang does not fold std::sqrt there). It gives the
// IEEE square root bit for bit: sqrt(-0) = -0, sqrt(+inf) = +inf, a NaN passed back, and for
// x < 0 the negative NaN that x86-64 gives.
[[nodiscard]] constexpr double constantSqrt(double x) noexcept {
    // The special cases by their bits: no floating-point comparison, so that a consumer's
    // -Wfloat-equal has nothing to say about this header.
    const auto bits = bitCast<std::uint64_t>(x);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    constexpr std::uint64_t infinity = std::uint64_t{0x7FF} << 52;
    const std::uint64_t magnitude = bits & ~sign;
    if (magnitude > infinity) return x;                // NaN
    if (magnitude == 0 || bits == infinity) return x;  // +-0, +inf
    if ((bits & sign) != 0) return -std::numeric_limits<double>::quiet_NaN();

    // x = m * 2^e with an integer m of 53 or 54 bits and an even e.
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        // Subnormal: shift the leading bit up to where a normal number keeps its hidden bit.
        biased = 1;
        while ((m & (std::uint64_t{1} << 52)) == 0) {
            m <<= 1;
            --biased;
        }
    } else {
        m |= std::uint64_t{1} << 52;
    }
    int e = biased - 1075;
    if (e % 2 != 0) {
        m <<= 1;
        --e;
    }

    // q = floor(sqrt(m * 2^52)), digit by digit over the 53 bit pairs of m * 2^52; the
    // remainder stays below 2q + 1 < 2^55.
    std::uint64_t q = 0;
    std::uint64_t rem = 0;
    for (int pair = 52; pair >= 0; --pair) {
        const int shift = 2 * pair - 52;
        const std::uint64_t digits = shift >= 0 ? (m >> shift) & 3u : 0u;
        rem = (rem << 2) | digits;
        const std::uint64_t trial = (q << 2) | 1u;
        q <<= 1;
        if (rem >= trial) {
            rem -= trial;
            q |= 1u;
        }
    }
    // The root is never halfway between two integers, so this is round to nearest.
    if (rem > q) ++q;

    // sqrt(x) = q * 2^((e - 52) / 2); q <= 2^53 and the result is normal, so both are exact.
    const int scale_exponent = (e - 52) / 2;
    const auto scale = bitCast<double>(static_cast<std::uint64_t>(scale_exponent + 1023) << 52);
    return static_cast<double>(q) * scale;
}

}  // namespace vyra_kernel::detail
