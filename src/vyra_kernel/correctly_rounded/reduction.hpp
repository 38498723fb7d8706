#pragma once

// Reduction modulo pi / 2 for cos and sin: by pi/2 in four pieces for moderate arguments, by
// the bits of 2/pi (Payne and Hanek) for every other.

#include "vyra_kernel/correctly_rounded/constants.hpp"

namespace vyra_kernel::detail::cr {
// The library's copies of these inline functions are its own (see detail/fp_form.hpp).
inline namespace VYRA_FP_NS {
// ---------------------------------------------------------------------------------------------
// Reduction modulo pi / 2 (Payne and Hanek): |x| * 2/pi = q + f with q an integer and
// |f| <= 1/2, from the bits of 2/pi that matter for x's exponent. The multiples of 4 in q are
// never formed: only the bits of 2/pi that can give bits below 4 take part.

// The bits of 2/pi (TWO_OVER_PI, constants.hpp), 64 a chunk, most significant first: the chunks
// from floor((e - 2) / 64) on are used for an exponent e of the least significant bit of x, so
// the largest doubles reach chunk 15 + 7 of the slow reduction.

// |f| as W limbs of fraction, most significant first, with q mod 4 and the sign of f. The
// fraction is off by less than 2^-64W + 2^(53 + 65 - 64N) (truncation of the window and of
// 2/pi after N chunks).
template <int W>
struct Reduced {
    unsigned quadrant;
    bool negative;
    std::array<u64, std::size_t(W)> frac;
};

template <int N, int W>
constexpr Reduced<W> reduce(u64 mant, int exponent) noexcept {
    // x = mant * 2^exponent, mant < 2^53. Chunk i of 2/pi weighs 2^(-64(i+1)); it matters for
    // the result modulo 4 only while exponent - 64(i+1) < 2.
    const int first = exponent >= 2 ? (exponent - 2) / 64 : 0;
    // P = mant * (chunks first .. first+N-1), an integer of N+1 limbs, least significant first.
    std::array<u64, std::size_t(N + 1)> p{};
    u64 carry = 0;
    for (int i = N - 1; i >= 0; --i) {
        const int chunk = first + i;
        const u128 t = u128{mant} * TWO_OVER_PI[std::size_t(chunk)] + carry;
        p[std::size_t(N - 1 - i)] = u64(t);
        carry = u64(t >> 64);
    }
    p[N] = carry;
    // |x| * 2/pi = P * 2^-point (modulo 4).
    const int point = 64 * (first + N) - exponent;
    // Bits [at, at + 64) of P, zero outside it.
    auto limb = [&p](int i) { return i >= 0 && i <= N ? p[std::size_t(i)] : u64{0}; };
    auto bits64 = [&limb](int at) {
        const int index = at >= 0 ? at / 64 : -((63 - at) / 64);
        const int shift = at - 64 * index;
        const u64 low = limb(index) >> shift;
        return shift == 0 ? low : low | (limb(index + 1) << (64 - shift));
    };
    Reduced<W> r{};
    r.quadrant = unsigned(bits64(point) & 3);
    for (int j = 0; j < W; ++j)
        r.frac[std::size_t(j)] = bits64(point - 64 * (j + 1));
    if ((r.frac[0] >> 63) != 0) {
        // f >= 1/2: round q up and take 1 - f.
        r.quadrant = (r.quadrant + 1) & 3;
        r.negative = true;
        u64 borrow = 1;
        for (int j = W - 1; j >= 0; --j) {
            const u64 v = ~r.frac[std::size_t(j)];
            const u64 s = v + borrow;
            borrow = (borrow != 0 && s == 0) ? 1 : 0;
            r.frac[std::size_t(j)] = s;
        }
    }
    return r;
}

// pi/2 in pieces for the reduction of moderate arguments (PIO2_1 .. PIO2_4, constants.hpp):
// the first three have at most 33 significant bits, so their products with a quadrant count
// below 2^20 are exact.

// Reduction of 0 <= x < 2^20: q = x 2/pi rounded to an integer, r = x - q (P1 + P2 + P3 + P4)
// = hi + lo, lo not yet normalised (the callers either normalise it or take the sign of r from
// hi where |hi| is large enough). x - q P1 is exact (the two are within a factor of 2, or
// q = 0), and so are the products q Pi (i < 4). Below pi/4 q = 0 and r = x exactly.
struct Moderate {
    double hi;
    double lo;
    unsigned quadrant;
};

constexpr Moderate reduceModerate(double ax) noexcept {
    const double q = (ax * TWO_OVER_PI_D + 0x1.8p52) - 0x1.8p52;
    const double t1 = ax - q * PIO2_1;
    const DD t12 = twoSum(t1, negated(q * PIO2_2));
    const double low = (t12.lo - q * PIO2_3) - q * PIO2_4;
    const auto quadrant = static_cast<unsigned>(static_cast<std::int64_t>(q) & 3);
    return {t12.hi, low, quadrant};
}

// The absolute error of hi + lo: the low part's two roundings (t12.lo is below 2^-53 |t12.hi|, q P3
// below 2^-49) stay below 2^-106 |r| + 2^-101; pi/2 beyond the four pieces and q P4 rounded add
// 2^-136.
inline constexpr double MODERATE_ERR = 0x1p-100;

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::cr
