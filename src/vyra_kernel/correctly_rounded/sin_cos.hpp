#pragma once

// The bodies of crCos and crSin (correctly_rounded.hpp): the Taylor kernels, which also run
// while the program is built, the whole evaluation with its fixed-point slow path, and the
// short paths in front of it. At run time a program calls the library's out-of-line copies
// (sin_cos.cpp), which put a table kernel in front.

#include "vyra_kernel/correctly_rounded/reduction.hpp"

namespace vyra_kernel::detail::cr {
// The library's copies of these inline functions are its own (see detail/fp_form.hpp).
inline namespace VYRA_FP_NS {
// ---------------------------------------------------------------------------------------------
// cos and sin.

// Taylor coefficients (constants.hpp): 1/3!, 1/5!, ... (SIN_DD, SIN_TAIL) and 1/2!, 1/4!, ...
// (COS_DD, COS_TAIL). The first four of each as double-doubles, the rest (whose rounding errors
// stay below 2^-80 of the result) as doubles.

// The short series for |z| <= pi/512 (the table kernel's u, sin_cos.cpp) and |z| <= 2^-8 (trig's
// short path), from the leading Taylor coefficients above: cos z - 1 = -z^2/2 + z^4/24 - z^6/720
// (below 2^-15.7) and sin z - z = -z^3/6 + z^5/120 - z^7/5040 (below 2^-17.3 |z|), each to
// 2^-52.3 of itself in doubles (the truncation 2^-58.4 of it, 2^-66 below 2^-8; the
// coefficients' and Horner's roundings 2^-52.4). z2 = z^2 rounded. A: Dekker or Fused
// (arithmetic.hpp); a fused step rounds once instead of twice, which keeps the same bound.
template <class A>
constexpr double cosMinusOne(double z2) noexcept {
    return z2 * A::mulAdd(z2, A::mulSubFrom(COS_DD[1].hi, z2, COS_DD[2].hi), negated(COS_DD[0].hi));
}

template <class A>
constexpr double sinMinusArgument(double z, double z2) noexcept {
    return z * z2 *
           A::mulAdd(z2, A::mulSubFrom(SIN_DD[1].hi, z2, SIN_DD[2].hi), negated(SIN_DD[0].hi));
}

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

// Error bounds of the rounding tests (tools/correctly_rounded/error_bounds.py derives them):
// the reduction by 2/pi's bits, absolute (the window 2^-128 and 2/pi after four chunks 2^-138,
// times pi/2; its relative errors, 2^-100 of the product by pi/2, fall to the kernels), and the
// short series of |x| <= 2^-8, relative.
inline constexpr double PAYNE_HANEK_ERR = 0x1p-126;
inline constexpr double SHORT_SERIES_ERR = 0x1p-65;

enum class Trig { sin, cos };

// sin or cos of r >= 0 (|r| <= pi/4 plus a little) as a double-double, and bounds on its
// relative error and on an absolute error of its own (beside r's).
struct KernelResult {
    DD y;
    double rel_err;
    double abs_err;
};

// The Taylor kernels above: the one for constant evaluation.
struct TaylorKernel {
    constexpr KernelResult operator()(DD r, bool want_sin) const noexcept {
        return {want_sin ? sinKernel(r) : cosKernel(r), FAST_REL_ERR, 0.0};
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
// through Kernel and the Taylor kernels, then the fixed-point slow path. trig calls it for every
// argument its short paths do not decide.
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
    const bool reduce_needed = ax > PIO2.hi * 0.5;  // pi/4 rounded down
    if (reduce_needed && ax < 0x1p20) {
        const Moderate m = reduceModerate(ax);
        const DD rm = twoSum(m.hi, m.lo);
        r_negative = rm.hi < 0.0;
        r = r_negative ? DD{negated(rm.hi), negated(rm.lo)} : rm;
        quadrant = m.quadrant;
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
        reduction_err = PAYNE_HANEK_ERR;
    }
    const bool use_sin = (F == Trig::sin) == (quadrant % 2 == 0);
    const bool negative = negativeResult<F>(x_negative, quadrant, use_sin, r_negative);

    if ((toBits(r.hi) << 1) != 0) {  // r.hi != 0
        const KernelResult k = kernel(r, use_sin);
        // r is off by reduction_err at most, and sin and cos change by no more than r does.
        const double err = absOf(k.y.hi) * k.rel_err + (reduction_err + k.abs_err);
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
    if (abs_bits <= 0x3F70000000000000) {  // |x| <= 2^-8
        // sin x = x + s3, cos x = 1 + w by the short series.
        const double x2 = x * x;
        const DD y = F == Trig::sin ? fastTwoSum(x, sinMinusArgument<Dekker>(x, x2))
                                    : fastTwoSum(1.0, cosMinusOne<Dekker>(x2));
        const Rounded out = roundingTest(y, absOf(y.hi) * SHORT_SERIES_ERR);
        if (out.decided) return out.value;
    }
    return trigFull<F>(x, kernel);
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::cr
