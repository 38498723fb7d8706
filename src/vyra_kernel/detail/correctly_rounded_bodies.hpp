#pragma once

// The bodies of crCos and crSin (correctly_rounded.hpp), and the arithmetic that crAcos and
// crInvFourthRoot (correctly_rounded.cpp) share with them.
//
// Each function first computes its result in double-double arithmetic with an error bound far
// above the actual error, and returns the rounded value when the whole interval allowed by the
// bound rounds to the same double. Otherwise it recomputes the value in fixed point with 320
// fractional bits (cos, sin, acos) or decides between two neighbours by an exact integer test
// (the root). Only + - * / and sqrt on doubles and integer arithmetic are used, each operation
// written out in its order, so the result is the same wherever the library is compiled; the
// library is compiled with -ffp-contract=off, and constant evaluation rounds every operation.
//
// Everything here is constexpr so that constants can be computed while the program is built.
// At run time a program calls the library's out-of-line copies (correctly_rounded.cpp).

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "vyra_kernel/detail/fp_form.hpp"

namespace vyra_kernel::detail::cr {
// The library's copies of these inline functions are its own (see fp_form.hpp).
inline namespace VYRA_FP_NS {

using u64 = std::uint64_t;
__extension__ using u128 = unsigned __int128;

// ---------------------------------------------------------------------------------------------
// Doubles taken apart and put together.

constexpr double fromBits(u64 bits) noexcept {
    return std::bit_cast<double>(bits);
}
constexpr u64 toBits(double x) noexcept {
    return std::bit_cast<u64>(x);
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

// p + e == a * b exactly (no fused multiply-add: the same on every processor).
constexpr DD twoProd(double a, double b) noexcept {
    const double p = a * b;
    const DD as = split(a);
    const DD bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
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

// The double nearest to y = hi + lo, when every value within err of y rounds to it.
struct Rounded {
    double value;
    bool decided;
};

constexpr Rounded roundingTest(DD y, double err) noexcept {
    const DD n = fastTwoSum(y.hi, y.lo);
    // |n.lo| + err is rounded upwards by at most what it exceeds a power of two by, so a sum
    // below the (power of two) half ulp means the exact sum is below it too.
    const bool decided = absOf(n.lo) + err < halfUlpMin(n.hi);
    return {n.hi, decided};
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

// pi / 2 and pi with FRAC_BITS fractional bits (truncated).
inline constexpr Fixed PIO2_FIXED = {0xa29410f31c6809bb, 0x04177d4c76273644, 0x52049c1114cf98e8,
                                     0x898cc51701b839a2, 0x921fb54442d18469, 1};
inline constexpr Fixed PI_FIXED = {0x452821e638d01377, 0x082efa98ec4e6c89, 0xa4093822299f31d0,
                                   0x13198a2e03707344, 0x243f6a8885a308d3, 3};
inline constexpr Fixed ONE_FIXED = {0, 0, 0, 0, 0, 1};

// pi / 2 and pi as double-doubles.
inline constexpr DD PIO2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr DD PI = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// ---------------------------------------------------------------------------------------------
// Reduction modulo pi / 2 (Payne and Hanek): |x| * 2/pi = q + f with q an integer and
// |f| <= 1/2, from the bits of 2/pi that matter for x's exponent. The multiples of 4 in q are
// never formed: only the bits of 2/pi that can give bits below 4 take part.

// 2/pi, 64 bits a chunk, most significant first: 0.a2f9836e... The chunks from
// floor((e - 2) / 64) on are used for an exponent e of the least significant bit of x, so the
// largest doubles reach chunk 15 + 7 of the slow reduction.
inline constexpr std::array<u64, 26> TWO_OVER_PI = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484,
    0xe99c7026b45f7e41, 0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f,
    0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d, 0x7527bac7ebe5f17b,
    0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08, 0x6599855f14a06840, 0x8dffd8804d732731, 0x06061556ca73a8c9,
    0x60e27bc08c6b47c4, 0x19c367cddce8092a,
};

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

// ---------------------------------------------------------------------------------------------
// cos and sin.

// Taylor coefficients: 1/3!, 1/5!, ... and 1/2!, 1/4!, ... The first four of each as
// double-doubles, the rest (whose rounding errors stay below 2^-80 of the result) as doubles.
inline constexpr std::array<DD, 4> SIN_DD = {{
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
}};
inline constexpr std::array<double, 8> SIN_TAIL = {
    0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33, 0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49,
    0x1.2f49b46814157p-57, 0x1.71b8ef6dcf572p-66, 0x1.761b41316381ap-75, 0x1.3f3ccdd165fa9p-84,
};
inline constexpr std::array<DD, 4> COS_DD = {{
    {0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
}};
inline constexpr std::array<double, 8> COS_TAIL = {
    0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29, 0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45,
    0x1.6827863b97d97p-53, 0x1.e542ba4020225p-62, 0x1.0ce396db7f853p-70, 0x1.f2cf01972f578p-80,
};

// The alternating tail sum_k (-1)^k c[k] t^k in doubles.
template <std::size_t K>
constexpr double alternatingTail(const std::array<double, K>& c, double t) noexcept {
    double acc = c[K - 1];
    for (std::size_t k = K - 1; k > 0; --k)
        acc = c[k - 1] - t * acc;
    return acc;
}

// Signed Horner steps: acc <- c - t * acc through the double-double coefficients.
template <std::size_t K>
constexpr DD alternatingHead(const std::array<DD, K>& c, DD t, double tail) noexcept {
    // The tail starts with the sign opposite to the last head coefficient.
    DD acc = add(c[K - 1], negated(t.hi * tail));
    for (std::size_t k = K - 1; k > 0; --k) {
        const DD prod = mul(t, acc);
        acc = add(c[k - 1], DD{negated(prod.hi), negated(prod.lo)});
    }
    return acc;
}

// sin(r) and cos(r) for |r| <= pi/4 (plus a little), r a double-double; relative error below
// 2^-80 (tails below 2^-80, about a dozen double-double operations each below 2^-100).
constexpr DD sinKernel(DD r) noexcept {
    const DD t = mul(r, r);
    const double tail = alternatingTail(SIN_TAIL, t.hi);
    // S = 1/3! - t/5! + ...; sin r = r - r t S.
    const DD s = alternatingHead(SIN_DD, t, tail);
    const DD rts = mul(mul(r, t), s);
    return add(r, DD{negated(rts.hi), negated(rts.lo)});
}

constexpr DD cosKernel(DD r) noexcept {
    const DD t = mul(r, r);
    const double tail = alternatingTail(COS_TAIL, t.hi);
    // C = 1/2! - t/4! + ...; cos r = 1 - t C.
    const DD c = alternatingHead(COS_DD, t, tail);
    const DD tc = mul(t, c);
    return add(DD{1.0, 0.0}, DD{negated(tc.hi), negated(tc.lo)});
}

// Relative error allowed for the fast path (its actual error is below 2^-79).
inline constexpr double FAST_REL_ERR = 0x1p-72;

// sin or cos of r = sign * |f| * pi/2 in fixed point: Taylor series to 2^-FRAC_BITS.
constexpr Fixed fixedSinCos(const Fixed& r, bool want_sin) noexcept {
    const Fixed t = fixedMul(r, r);
    Fixed term = want_sin ? r : ONE_FIXED;
    Fixed positive = term;
    Fixed negative{};
    u64 k = want_sin ? 1 : 0;
    for (int n = 1; !fixedIsZero(term); ++n) {
        term = fixedMul(term, t);
        term = fixedDivSmall(term, (k + 1) * (k + 2));
        k += 2;
        if (n % 2 == 1) {
            negative = fixedAdd(negative, term);
        } else {
            positive = fixedAdd(positive, term);
        }
    }
    return fixedSub(positive, negative);
}

enum class Trig { sin, cos };

// pi/2 in pieces for the reduction of moderate arguments: the first three have at most 33
// significant bits, so their products with a quadrant count below 2^20 are exact.
inline constexpr double PIO2_1 = 0x1.921fb544p+0;
inline constexpr double PIO2_2 = 0x1.0b4611a6p-34;
inline constexpr double PIO2_3 = 0x1.3198a2ep-69;
inline constexpr double PIO2_4 = 0x1.b839a252049c1p-104;
inline constexpr double TWO_OVER_PI_D = 0x1.45f306dc9c883p-1;

// Reduction of pi/4 < x < 2^20: q = x 2/pi rounded to an integer, r = x - q (P1 + P2 + P3 + P4)
// as a double-double, |r| returned with its sign apart. x - q P1 is exact (the two are within a
// factor of 2), and so are the products q Pi (i < 4).
struct Moderate {
    DD r;
    unsigned quadrant;
    bool r_negative;
};

constexpr Moderate reduceModerate(double ax) noexcept {
    const double q = (ax * TWO_OVER_PI_D + 0x1.8p52) - 0x1.8p52;
    const double t1 = ax - q * PIO2_1;
    const DD t12 = twoSum(t1, negated(q * PIO2_2));
    const DD r = twoSum(t12.hi, (t12.lo - q * PIO2_3) - q * PIO2_4);
    const auto quadrant = static_cast<unsigned>(static_cast<std::int64_t>(q) & 3);
    if (r.hi < 0.0) return {{negated(r.hi), negated(r.lo)}, quadrant, true};
    return {r, quadrant, false};
}

// Its absolute error: the low part's two roundings (t12.lo is below 2^-53 |t12.hi|, q P3 below
// 2^-49) stay below 2^-106 |r| + 2^-101; pi/2 beyond the four pieces and q P4 rounded add
// 2^-136.
inline constexpr double MODERATE_ERR = 0x1p-100;

// sin or cos of r >= 0 (|r| <= pi/4 plus a little) as a double-double, and a bound on its
// relative error.
struct KernelResult {
    DD y;
    double rel_err;
};

// The Taylor kernels above: the one for constant evaluation.
struct TaylorKernel {
    constexpr KernelResult operator()(DD r, bool want_sin) const noexcept {
        return {want_sin ? sinKernel(r) : cosKernel(r), FAST_REL_ERR};
    }
};

// Whether sin or cos of x is -sin or -cos of |r|, x = sign (q pi/2 + r).
template <Trig F>
constexpr bool negativeResult(bool x_negative, unsigned quadrant, bool use_sin,
                              bool r_negative) noexcept {
    bool negative = false;
    if constexpr (F == Trig::sin) {
        negative = x_negative != (quadrant >= 2);  // sin is odd
    } else {
        negative = quadrant == 1 || quadrant == 2;  // cos is even
    }
    return (use_sin && r_negative) ? !negative : negative;
}

// The whole evaluation of sin or cos at x (not NaN, not infinite, |x| >= 2^-27): a fast path
// through Kernel and the Taylor kernels, then the fixed-point slow path. trig calls it for the
// arguments its own short paths cannot decide, and for |x| >= 2^20.
template <Trig F, class Kernel>
[[gnu::noinline]] constexpr double trigFull(double x, Kernel kernel) noexcept {
    const u64 bits = toBits(x);
    const bool x_negative = (bits >> 63) != 0;
    const u64 abs_bits = bits & ~(u64{1} << 63);
    const double ax = fromBits(abs_bits);

    // |x| = q pi/2 + r with |r| <= pi/4; sin and cos of |x| from those of r by the quadrant.
    unsigned quadrant = 0;
    bool r_negative = false;
    DD r{ax, 0.0};
    double reduction_err = 0.0;
    const int biased = int(abs_bits >> 52);
    const u64 mant = (abs_bits & ((u64{1} << 52) - 1)) | (u64{1} << 52);
    const int exponent = biased - 1075;
    const bool reduce_needed = ax > 0x1.921fb54442d18p-1;  // pi/4 rounded down
    if (reduce_needed && ax < 0x1p20) {
        const Moderate m = reduceModerate(ax);
        r = m.r;
        quadrant = m.quadrant;
        r_negative = m.r_negative;
        reduction_err = MODERATE_ERR;
    } else if (reduce_needed) {
        const Reduced<2> red = reduce<4, 2>(mant, exponent);
        quadrant = red.quadrant;
        r_negative = red.negative;
        // |f| in double-double: its top 53 bits, then the next 53 (rounded).
        const u64 f0 = red.frac[0];
        const u64 f1 = red.frac[1];
        if (f0 == 0) {
            r = {0.0, 0.0};  // |f| < 2^-64: leave it to the slow path.
        } else {
            const int lead = std::countl_zero(f0);
            // The fraction's bits shifted so that the top set bit is bit 127.
            const u128 whole = ((u128{f0} << 64) | f1) << lead;
            const u64 top = u64(whole >> 75);                             // 53 bits
            const u64 rest = u64((whole >> 11) & ((u128{1} << 64) - 1));  // next 64 bits
            const double hi = double(top) * powerOfTwo(-53 - lead);
            const double lo = double(rest) * powerOfTwo(-53 - 64 - lead);
            r = mul(PIO2, fastTwoSum(hi, lo));
        }
        // Window 2^-128 and 2/pi after 4 chunks 2^-138, times pi/2.
        reduction_err = 0x1p-126;
    }
    const bool use_sin = (F == Trig::sin) == (quadrant % 2 == 0);
    const bool negative = negativeResult<F>(x_negative, quadrant, use_sin, r_negative);

    if ((toBits(r.hi) << 1) != 0) {  // r.hi != 0
        const KernelResult k = kernel(r, use_sin);
        // r is off by reduction_err at most, and sin and cos change by no more than r does.
        const double err = absOf(k.y.hi) * k.rel_err + reduction_err;
        const Rounded out = roundingTest(k.y, err);
        if (out.decided) return negative ? negated(out.value) : out.value;
        // Then the Taylor kernels, whose bound is tighter.
        const KernelResult t = TaylorKernel{}(r, use_sin);
        const Rounded again = roundingTest(t.y, absOf(t.y.hi) * t.rel_err + reduction_err);
        if (again.decided) return negative ? negated(again.value) : again.value;
    }

    // Slow path: r with FRAC_BITS bits, the reduction from 7 chunks of 2/pi.
    Fixed rf{};
    if (reduce_needed) {
        const Reduced<FRAC_LIMBS> red = reduce<7, FRAC_LIMBS>(mant, exponent);
        Fixed f{};
        for (int j = 0; j < FRAC_LIMBS; ++j)
            f[std::size_t(FRAC_LIMBS - 1 - j)] = red.frac[std::size_t(j)];
        rf = fixedMul(f, PIO2_FIXED);
    } else {
        rf = fixedFromDouble(ax);  // exact: |x| >= 2^-26 has no bits below 2^-79
    }
    const Fixed y = fixedSinCos(rf, use_sin);
    const Rounded out = fixedRound(y, SLOW_ERR);
    // Undecided only for a value within 2^-300 of a midpoint, which no double argument gives.
    return negative ? negated(out.value) : out.value;
}

// The value of sin or cos at x, correctly rounded; Kernel evaluates the reduced argument's
// sine or cosine.
template <Trig F, class Kernel>
constexpr double trig(double x, Kernel kernel) noexcept {
    const u64 bits = toBits(x);
    const u64 abs_bits = bits & ~(u64{1} << 63);
    if (abs_bits >= 0x7FF0000000000000) return x - x;  // NaN stays NaN, +-inf gives NaN.
    // sin x = x (1 - x^2/6 ...) rounds to x when x^2/6 < 2^-54, cos x = 1 - x^2/2 to 1 when
    // x^2/2 < 2^-54.
    if constexpr (F == Trig::sin) {
        if (abs_bits < 0x3E50000000000000) return x;  // |x| < 2^-26
    } else {
        if (abs_bits < 0x3E40000000000000) return 1.0;  // |x| < 2^-27
    }
    const double ax = fromBits(abs_bits);
    if (ax <= 0x1p-8) {
        // Short series: sin x = x + s3, cos x = 1 + w, with s3 below 2^-18.6 |x| and w below
        // 2^-17, each to 2^-51.4 of itself.
        const double x2 = x * x;
        DD y{};
        if constexpr (F == Trig::sin) {
            const double s3 =
                x * x2 *
                (-0x1.5555555555555p-3 + x2 * (0x1.1111111111111p-7 - x2 * 0x1.a01a01a01a01ap-13));
            y = fastTwoSum(x, s3);
        } else {
            y = fastTwoSum(1.0,
                           x2 * (-0.5 + x2 * (0x1.5555555555555p-5 - x2 * 0x1.6c16c16c16c17p-10)));
        }
        const Rounded out = roundingTest(y, absOf(y.hi) * 0x1p-65);
        if (out.decided) return out.value;
    } else if (ax < 0x1p20) {
        unsigned quadrant = 0;
        bool r_negative = false;
        DD r{ax, 0.0};
        double reduction_err = 0.0;
        if (ax > 0x1.921fb54442d18p-1) {  // pi/4 rounded down
            const Moderate m = reduceModerate(ax);
            r = m.r;
            quadrant = m.quadrant;
            r_negative = m.r_negative;
            reduction_err = MODERATE_ERR;
        }
        const bool use_sin = (F == Trig::sin) == (quadrant % 2 == 0);
        const KernelResult k = kernel(r, use_sin);
        // r is off by reduction_err at most, and sin and cos change by no more than r does.
        const Rounded out = roundingTest(k.y, absOf(k.y.hi) * k.rel_err + reduction_err);
        if (out.decided) {
            const bool negative =
                negativeResult<F>((bits >> 63) != 0, quadrant, use_sin, r_negative);
            return negative ? negated(out.value) : out.value;
        }
    }
    return trigFull<F>(x, kernel);
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::cr
