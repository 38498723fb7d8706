#pragma once

// The arithmetic under the correctly rounded functions: doubles taken apart and put together,
// double-double arithmetic with its rounding test, and the fixed point of the slow paths.
//
// Each function first computes its result in double-double arithmetic with an error bound far
// above the actual error, and returns the rounded value when the whole interval allowed by the
// bound rounds to the same double. Otherwise it recomputes the value in fixed point with 320
// fractional bits (cos, sin, acos) or decides between two neighbours by an exact integer test
// (the root). Only + - * / and sqrt on doubles and integer arithmetic are used, each operation
// written out in its order, so the result is the same wherever the library is compiled; the
// library is compiled with -ffp-contract=off, and constant evaluation rounds every operation.
// (The copies for processors with fused multiply-add form their exact products with it: an
// exact product is the same number however it is formed.)
//
// Everything here is constexpr so that constants can be computed while the program is built.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/detail/fp_form.hpp"

namespace vyra_kernel::detail::cr {
// The library's copies of these inline functions are its own (see detail/fp_form.hpp).
inline namespace VYRA_FP_NS {

using u64 = std::uint64_t;
__extension__ using u128 = unsigned __int128;

// ---------------------------------------------------------------------------------------------
// Doubles taken apart and put together.

constexpr double fromBits(u64 bits) noexcept {
    return detail::bitCast<double>(bits);
}
constexpr u64 toBits(double x) noexcept {
    return detail::bitCast<u64>(x);
}
constexpr double absOf(double x) noexcept {
    return fromBits(toBits(x) & ~(u64{1} << 63));
}
constexpr double negated(double x) noexcept {
    return fromBits(toBits(x) ^ (u64{1} << 63));
}
constexpr bool isNan(double x) noexcept {
    return (toBits(x) & ~(u64{1} << 63)) > 0x7FF0000000000000;
}
// 2^k for a k in the range of normal doubles.
constexpr double powerOfTwo(int k) noexcept {
    return fromBits(u64(1023 + k) << 52);
}

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();

// Half the distance from a normal, nonzero x to its nearer neighbour in magnitude: at a power
// of two the neighbour below is twice as close as the one above.
constexpr double halfUlpMin(double x) noexcept {
    const u64 bits = toBits(x) & ~(u64{1} << 63);
    const int exponent = int(bits >> 52) - 1023;
    const bool power_of_two = (bits & ((u64{1} << 52) - 1)) == 0;
    return powerOfTwo(exponent - (power_of_two ? 54 : 53));
}

// ---------------------------------------------------------------------------------------------
// Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2.

struct DD {
    double hi;
    double lo;
};

// |a| >= |b| or a == 0: s + e == a + b exactly.
constexpr DD fastTwoSum(double a, double b) noexcept {
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}

constexpr DD twoSum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// Dekker's split: hi has at most 26 significant bits, hi + lo == a (|a| < 2^995).
constexpr DD split(double a) noexcept {
    const double c = 134217729.0 * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// p + e == a * b exactly (no fused multiply-add: the same on every processor), with a's split
// given (a table can hold it).
constexpr DD twoProd(double a, DD as, double b) noexcept {
    const double p = a * b;
    const DD bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

constexpr DD twoProd(double a, double b) noexcept {
    return twoProd(a, split(a), b);
}

// Relative error below 2^-100 for the products and sums used here.
constexpr DD mul(DD a, DD b) noexcept {
    const DD p = twoProd(a.hi, b.hi);
    const double cross = a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum(p.hi, p.lo + cross);
}

constexpr DD mul(DD a, double b) noexcept {
    const DD p = twoProd(a.hi, b);
    return fastTwoSum(p.hi, p.lo + a.lo * b);
}

// Sum of two double-doubles; the error is below 2^-104 of the larger one.
constexpr DD add(DD a, DD b) noexcept {
    const DD s = twoSum(a.hi, b.hi);
    return fastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr DD add(DD a, double b) noexcept {
    const DD s = twoSum(a.hi, b);
    return fastTwoSum(s.hi, s.lo + a.lo);
}

// The two forms of the run-time fast paths. An exact product a b = p + e is the same pair of
// numbers however it is formed, and a step a b + c rounded once is never further from the exact
// value than the product and the sum rounded one after the other; so every error bound below
// holds for both forms, and the rounding tests, which decide from those bounds, return the same
// (correctly rounded) double in both.
//
// Dekker: products by Dekker's split, every step two roundings; the same operations on every
// processor.
struct Dekker {
    static constexpr bool fused = false;
    static constexpr DD twoProd(double a, double b) noexcept { return cr::twoProd(a, b); }
    // a b + c, and c - a b.
    static constexpr double mulAdd(double a, double b, double c) noexcept { return a * b + c; }
    static constexpr double mulSubFrom(double c, double a, double b) noexcept { return c - a * b; }
};

// Fused: one fused multiply-add for an exact product's error and for a step of a polynomial.
// Only for code compiled for a processor with the instruction (the copies of VYRA_CR_FUSED_COPY,
// fused.hpp): elsewhere the compiler would call the C library's fma.
struct Fused {
    static constexpr bool fused = true;
    [[gnu::always_inline]] static DD twoProd(double a, double b) noexcept {
        // -p, not negated(p): the same number, and the compiler forms one fused multiply-subtract.
        const double p = a * b;
        return {p, __builtin_fma(a, b, -p)};
    }
    [[gnu::always_inline]] static double mulAdd(double a, double b, double c) noexcept {
        return __builtin_fma(a, b, c);
    }
    [[gnu::always_inline]] static double mulSubFrom(double c, double a, double b) noexcept {
        return __builtin_fma(-a, b, c);
    }
};

// The double nearest to y = hi + lo, when every value within err of y rounds to it.
struct Rounded {
    double value;
    bool decided;
};

// y normalised: y.hi + y.lo == fastTwoSum(y.hi, y.lo) (and y.hi normal, nonzero).
constexpr Rounded roundingTestNormalised(DD y, double err) noexcept {
    // |y.lo| + err is rounded upwards by at most what it exceeds a power of two by, so a sum
    // below the (power of two) half ulp means the exact sum is below it too.
    const bool decided = absOf(y.lo) + err < halfUlpMin(y.hi);
    return {y.hi, decided};
}

constexpr Rounded roundingTest(DD y, double err) noexcept {
    return roundingTestNormalised(fastTwoSum(y.hi, y.lo), err);
}

// The same decision by rounding both ends of the interval, for y = hi + lo not normalised (|lo|
// may be far above an ulp of hi), on doubles or vectors of them: rounding is monotonic, so when
// up == dn every value between hi + lo - err and hi + lo + err rounds to up. The inner sums'
// roundings move each end inwards by up to 2^-53 (|lo| + err), so err must exceed the true error
// by that much (2^-52 err + 2^-53 |lo|); a bound with any margin over its budget does. Four
// additions, no integer work.
template <class D>
constexpr void roundingBounds(const D& hi, const D& lo, const D& err, D& up, D& dn) noexcept {
    up = hi + (lo + err);
    dn = hi + (lo - err);
}

constexpr Rounded roundingTestEnds(DD y, double err) noexcept {
    double up = 0, dn = 0;
    roundingBounds(y.hi, y.lo, err, up, dn);
    // dn <= up (rounding is monotonic), so they are equal unless dn is below.
    return {up, !(dn < up)};
}

// ---------------------------------------------------------------------------------------------
// Fixed point for the slow paths: LIMBS 64-bit limbs, least significant first; the top limb is
// the integer part, the others FRAC_BITS bits of fraction. Values are never negative.

inline constexpr int LIMBS = 6;
inline constexpr int FRAC_LIMBS = LIMBS - 1;
inline constexpr int FRAC_BITS = 64 * FRAC_LIMBS;
using Fixed = std::array<u64, LIMBS>;

constexpr Fixed fixedAdd(const Fixed& a, const Fixed& b) noexcept {
    Fixed r{};
    u64 carry = 0;
    for (std::size_t i = 0; i < std::size_t{LIMBS}; ++i) {
        const u128 s = u128{a[i]} + b[i] + carry;
        r[i] = u64(s);
        carry = u64(s >> 64);
    }
    return r;
}

// a - b for a >= b.
constexpr Fixed fixedSub(const Fixed& a, const Fixed& b) noexcept {
    Fixed r{};
    u64 borrow = 0;
    for (std::size_t i = 0; i < std::size_t{LIMBS}; ++i) {
        const u64 d = a[i] - b[i] - borrow;
        borrow = (a[i] < b[i] || (a[i] == b[i] && borrow)) ? 1 : 0;
        r[i] = d;
    }
    return r;
}

constexpr bool fixedLess(const Fixed& a, const Fixed& b) noexcept {
    for (std::size_t i = std::size_t{LIMBS}; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

// The product truncated to FRAC_BITS: below 2^-FRAC_BITS * LIMBS too small.
constexpr Fixed fixedMul(const Fixed& a, const Fixed& b) noexcept {
    std::array<u64, std::size_t{LIMBS} * 2> p{};
    for (std::size_t i = 0; i < std::size_t{LIMBS}; ++i) {
        u64 carry = 0;
        for (std::size_t j = 0; j < std::size_t{LIMBS}; ++j) {
            const u128 t = u128{a[i]} * b[j] + p[i + j] + carry;
            p[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        p[i + std::size_t{LIMBS}] = carry;
    }
    Fixed r{};
    for (std::size_t i = 0; i < std::size_t{LIMBS}; ++i)
        r[i] = p[i + std::size_t{FRAC_LIMBS}];
    return r;
}

constexpr Fixed fixedMulSmall(const Fixed& a, u64 k) noexcept {
    Fixed r{};
    u64 carry = 0;
    for (std::size_t i = 0; i < std::size_t{LIMBS}; ++i) {
        const u128 t = u128{a[i]} * k + carry;
        r[i] = u64(t);
        carry = u64(t >> 64);
    }
    return r;
}

// Truncated quotient.
constexpr Fixed fixedDivSmall(const Fixed& a, u64 k) noexcept {
    Fixed r{};
    u64 rem = 0;
    for (std::size_t i = std::size_t{LIMBS}; i-- > 0;) {
        const u128 cur = (u128{rem} << 64) | a[i];
        r[i] = u64(cur / k);
        rem = u64(cur % k);
    }
    return r;
}

constexpr bool fixedIsZero(const Fixed& a) noexcept {
    for (const u64 limb : a) {
        if (limb != 0) return false;
    }
    return true;
}

// A nonnegative double below 2^64, truncated to FRAC_BITS.
constexpr Fixed fixedFromDouble(double x) noexcept {
    Fixed r{};
    const u64 bits = toBits(x);
    const int biased = int(bits >> 52);
    u64 mant = bits & ((u64{1} << 52) - 1);
    int exponent = biased - 1075;
    if (biased == 0) {
        exponent = -1074;
    } else {
        mant |= u64{1} << 52;
    }
    if (mant == 0) return r;
    // x = mant * 2^exponent; bit position of mant's bit 0 counted from the bottom limb.
    const int pos = exponent + FRAC_BITS;
    for (int b = 0; b < 53; ++b) {
        if (((mant >> b) & 1) == 0) continue;
        const int at = pos + b;
        if (at < 0 || at >= 64 * LIMBS) continue;
        r[std::size_t(at / 64)] |= u64{1} << (at % 64);
    }
    return r;
}

constexpr int fixedTopBit(const Fixed& a) noexcept {
    for (int i = LIMBS - 1; i >= 0; --i) {
        if (a[std::size_t(i)] != 0) return 64 * i + 63 - std::countl_zero(a[std::size_t(i)]);
    }
    return -1;
}

constexpr bool fixedBit(const Fixed& a, int at) noexcept {
    if (at < 0 || at >= 64 * LIMBS) return false;
    return ((a[std::size_t(at / 64)] >> (at % 64)) & 1) != 0;
}

// The double nearest to a (ties to even); tie tells whether a lies exactly halfway.
struct FixedRounded {
    double value;
    bool tie;
};

constexpr FixedRounded fixedToDouble(const Fixed& a) noexcept {
    const int top = fixedTopBit(a);
    if (top < 0) return {0.0, false};
    u64 mant = 0;
    for (int b = 0; b < 53; ++b) {
        if (fixedBit(a, top - b)) mant |= u64{1} << (52 - b);
    }
    const bool round_bit = fixedBit(a, top - 53);
    bool sticky = false;
    for (int at = top - 54; at >= 0 && !sticky; --at)
        sticky = fixedBit(a, at);
    const bool tie = round_bit && !sticky;
    if (round_bit && (sticky || (mant & 1) != 0)) ++mant;
    // mant <= 2^53 is exact as a double; the scale is a power of two in the normal range.
    const double scale = powerOfTwo(top - 52 - FRAC_BITS);
    return {double(mant) * scale, tie};
}

// The double nearest to the value within err (an integer count of 2^-FRAC_BITS) of a, when that
// whole interval rounds to one double.
constexpr Rounded fixedRound(const Fixed& a, u64 err) noexcept {
    Fixed e{};
    e[0] = err;
    const Fixed low = fixedLess(a, e) ? Fixed{} : fixedSub(a, e);
    const Fixed high = fixedAdd(a, e);
    const FixedRounded rl = fixedToDouble(low);
    const FixedRounded rh = fixedToDouble(high);
    return {rh.value,
            !rl.tie && !rh.tie && toBits(rl.value) == toBits(rh.value) && !fixedIsZero(low)};
}

// Error allowed for in the slow paths' results, in units of 2^-FRAC_BITS: some hundred
// truncated operations, each off by less than LIMBS units, times the factors of at most 4 the
// results are scaled by.
inline constexpr u64 SLOW_ERR = u64{1} << 16;

inline constexpr Fixed ONE_FIXED = {0, 0, 0, 0, 0, 1};

// Relative error allowed for the fast paths of cos, sin and acos (their actual error is below
// 2^-79).
inline constexpr double FAST_REL_ERR = 0x1p-72;

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::cr
