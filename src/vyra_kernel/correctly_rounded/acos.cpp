// crAcos: the arc sine of a table row's Taylor series behind a double-double square root, then
// longer series, then fixed point.

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"
#include "vyra_kernel/detail/unroll.hpp"

namespace vyra_kernel {

namespace detail::cr {
namespace {

// ---------------------------------------------------------------------------------------------
// acos.

// asin s = s + s u A(u), u = s^2, A(u) = sum_k a_k u^(k-1), a_k = (2k)! / (4^k k!^2 (2k+1)).
// For |s| <= 1/2 the terms fall by 4 at least; the first nine as double-doubles.
constexpr std::array<DD, 9> ASIN_DD = {{
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.3333333333333p-4, 0x1.999999999999ap-59},
    {0x1.6db6db6db6db7p-5, -0x1.2492492492492p-60},
    {0x1.f1c71c71c71c7p-6, 0x1.c71c71c71c71cp-62},
    {0x1.6e8ba2e8ba2e9p-6, -0x1.1745d1745d174p-60},
    {0x1.1c4ec4ec4ec4fp-6, -0x1.d89d89d89d89ep-61},
    {0x1.c99999999999ap-7, -0x1.999999999999ap-61},
    {0x1.7a87878787878p-7, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.3fde50d79435ep-7, 0x1.435e50d79435ep-61},
}};
constexpr std::array<double, 30> ASIN_TAIL = {
    0x1.12ef3cf3cf3cfp-7,  0x1.df3bd37a6f4dfp-8,  0x1.a6863d70a3d71p-8,  0x1.782dda12f684cp-8,
    0x1.51ba308d3dcb1p-8,  0x1.31683bdef7bdfp-8,  0x1.15ee9d45d1746p-8,  0x1.fcaf8fb6db6dbp-9,
    0x1.d3d2a8e0dd67dp-9,  0x1.b026f57b13b14p-9,  0x1.90cb77f60c7cep-9,  0x1.750de64d7d05fp-9,
    0x1.5c5f56efaaaabp-9,  0x1.464c0950f7d47p-9,  0x1.3275586c5f2f0p-9,  0x1.208d3570ae5a6p-9,
    0x1.1052bc5fa960ap-9,  0x1.018f963c229bfp-9,  0x1.e82be60d9127ep-10, 0x1.cf7dea5b6e830p-10,
    0x1.b8d2e5667ce6cp-10, 0x1.a3f1ef82137eep-10, 0x1.90a9f747db95dp-10, 0x1.7ed079ed4c037p-10,
    0x1.6e40790442038p-10, 0x1.5ed9a0bd901b6p-10, 0x1.507f94c2470bdp-10, 0x1.43195bf54e5d7p-10,
    0x1.3690e51f04536p-10, 0x1.2ad29fcd49d54p-10,
};

// asin s for 0 <= s <= 1/2 (plus a little), s a double-double: relative error below 2^-80.
constexpr DD asinKernel(DD s) noexcept {
    const DD u = mul(s, s);
    // Tail terms a_10 u^9 ... (with u <= 1/4 they are below 2^-27 and fall by 4 a term; the
    // truncation after a_39 is below 2^-84).
    double tail = ASIN_TAIL[ASIN_TAIL.size() - 1];
    for (std::size_t k = ASIN_TAIL.size() - 1; k > 0; --k)
        tail = ASIN_TAIL[k - 1] + u.hi * tail;
    DD acc = add(ASIN_DD[ASIN_DD.size() - 1], u.hi * tail);
    for (std::size_t k = ASIN_DD.size() - 1; k > 0; --k)
        acc = add(ASIN_DD[k - 1], mul(u, acc));
    return add(s, mul(mul(s, u), acc));
}

// The first run-time try: a_1 .. a_6 as double-doubles, a_7 .. a_39 as doubles in four
// interleaved Horner chains (in u^4), which keeps the chain of dependent operations short. The
// double terms are below 2^-19.8 of asin s, their rounding errors below 2^-70.8 of it.
constexpr std::array<double, 33> asinFastTail() {
    std::array<double, 33> c{};
    for (std::size_t k = 0; k < 3; ++k)
        c[k] = ASIN_DD[6 + k].hi;
    for (std::size_t k = 0; k < ASIN_TAIL.size(); ++k)
        c[3 + k] = ASIN_TAIL[k];
    return c;
}
constexpr std::array<double, 33> ASIN_FAST_TAIL = asinFastTail();

DD asinKernelFast(DD s) noexcept {
    const DD u = mul(s, s);
    const double u1 = u.hi;
    const double u2 = u1 * u1;
    const double u4 = u2 * u2;
    std::array<double, 4> chain{};
    // Chain r holds the coefficients r, r + 4, ... from the highest down.
    for (std::size_t r = 0; r < 4; ++r) {
        std::size_t k = r + 4 * ((32 - r) / 4);
        double acc = ASIN_FAST_TAIL[k];
        while (k >= 4 + r) {
            k -= 4;
            acc = ASIN_FAST_TAIL[k] + u4 * acc;
        }
        chain[r] = acc;
    }
    const double tail = (chain[0] + u1 * chain[1]) + u2 * (chain[2] + u1 * chain[3]);
    DD acc = add(ASIN_DD[5], u1 * tail);
    for (std::size_t k = 5; k > 0; --k)
        acc = add(ASIN_DD[k - 1], mul(u, acc));
    return add(s, mul(mul(s, u), acc));
}

// The first run-time try, from a table: with c = i/64 the nearest grid point and h = s - c
// (|h| <= 1/128), asin s = asin c + d1 h + h^2 Q(h), Q(h) = d2 + d3 h + ... + d12 h^10, the
// d_k the Taylor coefficients of asin at c. With g = (1 - x^2)^(-1/2) = asin' and
// g(c + h) = sum g_k h^k, (1 - x^2) g' = x g gives
//   g_(k+1) = (2c (k + 1/2) g_k + k g_(k-1)) / ((k + 1) (1 - c^2)),  d_k = g_(k-1) / k,
// all positive for c >= 0, so the doubles carry a few ulps of error at most. The terms fall by
// 2^-6 a power of h at least (the singularity at 1 is 1/2 away); the truncation after d12 stays
// below 2^-76 of asin s.
constexpr int ASIN_GRID = 64;
constexpr int ASIN_ROWS_COUNT = ASIN_GRID / 2 + 1;  // c up to 1/2
constexpr std::size_t ASIN_Q_TERMS = 11;            // d2 .. d12

struct AsinRow {
    DD asin_c;  // to 2^-80 (asinKernel)
    DD d1;      // (1 - c^2)^(-1/2) to 2^-100
    std::array<double, ASIN_Q_TERMS> q;
};

constexpr std::array<AsinRow, ASIN_ROWS_COUNT> ASIN_ROWS = [] {
    std::array<AsinRow, ASIN_ROWS_COUNT> rows{};
    for (int i = 0; i < ASIN_ROWS_COUNT; ++i) {
        const double c = double(i) / ASIN_GRID;
        const double a = 1.0 - c * c;  // exact: c^2 has 12 fractional bits
        // 1/sqrt(a) by Newton's iteration from 1 (a in [3/4, 1]), then one step in
        // double-double: y + y (1 - a y^2) / 2 with the residual to 2^-104.
        double y = 1.0;
        for (int step = 0; step < 8; ++step)
            y = y * (1.5 - 0.5 * a * y * y);
        const DD ay2 = mul(twoProd(y, y), a);
        const DD residual = add(DD{1.0, 0.0}, DD{negated(ay2.hi), negated(ay2.lo)});
        const DD g0 = fastTwoSum(y, y * residual.hi * 0.5);
        rows[std::size_t(i)].asin_c = i == 0 ? DD{0.0, 0.0} : asinKernel(DD{c, 0.0});
        rows[std::size_t(i)].d1 = g0;
        // g1 = c g0^3 (= c g0 / (1 - c^2)).
        std::array<double, ASIN_Q_TERMS + 2> g{};
        g[0] = g0.hi;
        g[1] = mul(mul(g0, g0), g0).hi * c;
        for (std::size_t k = 1; k + 1 < g.size(); ++k) {
            const double kd = double(k);
            g[k + 1] = (2.0 * c * (kd + 0.5) * g[k] + kd * g[k - 1]) / ((kd + 1.0) * a);
        }
        for (std::size_t k = 0; k < ASIN_Q_TERMS; ++k)
            rows[std::size_t(i)].q[k] = g[k + 1] / double(k + 2);  // d_(k+2) = g_(k+1) / (k+2)
    }
    return rows;
}();

// asin s for 0 <= s <= 1/2 (plus a little), s a double-double, to 2^-63 of itself:
//   asin c: 2^-80; d1 h as a double-double: 2^-100 of it;
//   R = h^2 Q(h) in doubles: Horner's rounding (the first term dominates, each further one is
//   below 2^-5.5 of the sum) 1.05 ulp, h^2 and the product 2, h.lo left out of h^2 2, the
//   coefficients about 1 (d2 rounded, the later ones weighted by h): below 2^-50 of R, and
//   R <= 0.77 c h^2 + h^3 / 5 stays below 2^-13.2 of asin s (s >= c/2 for i > 0, s = h for
//   i = 0, where R is about h^3/6), so below 2^-63.2;
//   the two double-double sums 2^-104 each, the truncation 2^-76.
// In the fused form (A = Fused) d1 h is exact by one fused multiply-add, and every Horner step
// rounds once instead of twice: Horner's rounding is then below 1.05 ulp too, and the bound holds.
template <class A>
[[gnu::always_inline]] inline DD asinKernelTable(DD s) noexcept {
    const int i = int((s.hi * double(ASIN_GRID) + 0x1.8p52) - 0x1.8p52);
    const AsinRow& row = ASIN_ROWS[std::size_t(i)];
    // s.hi - c is exact (within a factor of 2 of each other for i > 0).
    const DD h = twoSum(s.hi - double(i) / ASIN_GRID, s.lo);
    const DD t1p = A::twoProd(row.d1.hi, h.hi);
    const DD t1 = fastTwoSum(t1p.hi, t1p.lo + A::mulAdd(row.d1.hi, h.lo, row.d1.lo * h.hi));
    double q = row.q[ASIN_Q_TERMS - 1];
    VYRA_UNROLL(16)
    for (std::size_t k = ASIN_Q_TERMS - 1; k > 0; --k)
        q = A::mulAdd(h.hi, q, row.q[k - 1]);
    const double r = (h.hi * h.hi) * q;
    return add(add(row.asin_c, t1), r);
}

// asin s for 0 <= s <= 1/2 in fixed point.
Fixed fixedAsin(const Fixed& s) noexcept {
    const Fixed u = fixedMul(s, s);
    Fixed power = s;  // (2k)! / (4^k k!^2) s^(2k+1)
    Fixed sum = s;
    for (u64 k = 1; !fixedIsZero(power); ++k) {
        power = fixedMul(power, u);
        power = fixedDivSmall(fixedMulSmall(power, 2 * k - 1), 2 * k);
        sum = fixedAdd(sum, fixedDivSmall(power, 2 * k + 1));
    }
    return sum;
}

// sqrt a for 0 < a <= 1/4 in fixed point, by Newton's iteration for 1/sqrt a from a double
// estimate (error 2^-52, then 2^-104, 2^-208 and below 2^-300).
Fixed fixedSqrt(const Fixed& a, double a_double) noexcept {
    Fixed y = fixedFromDouble(1.0 / __builtin_sqrt(a_double));
    for (int step = 0; step < 4; ++step) {
        const Fixed ayy = fixedMul(a, fixedMul(y, y));
        if (fixedLess(ayy, ONE_FIXED)) {
            y = fixedAdd(y, fixedDivSmall(fixedMul(y, fixedSub(ONE_FIXED, ayy)), 2));
        } else {
            y = fixedSub(y, fixedDivSmall(fixedMul(y, fixedSub(ayy, ONE_FIXED)), 2));
        }
    }
    return fixedMul(a, y);
}

// acos x from asin s (see acos) when every value within rel_err of asin s, carried through,
// rounds to the same double. pi/2 - asin x with |x| <= 1/2 cancels at most to a third of pi/2.
//
// As base + factor asin with the base (pi/2, pi or 0) and the factor (+-1 or +-2, exact) chosen
// by index rather than by branches: middle and negative come at random.
constexpr std::array<DD, 3> ACOS_BASE = {PIO2, PI, DD{0.0, 0.0}};
constexpr std::array<double, 4> ACOS_FACTOR = {2.0, -2.0, -1.0, 1.0};

// Inlined, also into the fused copy, which would otherwise call it.
[[gnu::always_inline]] inline Rounded acosFromAsin(DD as, bool middle, bool negative,
                                                   double rel_err) noexcept {
    const unsigned m = middle ? 1 : 0;
    const unsigned n = negative ? 1 : 0;
    const double factor = ACOS_FACTOR[2 * m + n];
    const DD y = add(ACOS_BASE[(1 - m) * (2 - n)], DD{factor * as.hi, factor * as.lo});
    return roundingTest(y, absOf(y.hi) * rel_err);
}

// What the table kernel leaves open: the series, then fixed point.
[[gnu::noinline]] double acosRest(double ax, double a, DD s, bool middle, bool negative) noexcept {
    if (s.hi != 0.0) {
        // The fast series (2^-66 allowed), then the one with more double-double terms.
        const Rounded fast = acosFromAsin(asinKernelFast(s), middle, negative, 0x1p-66);
        if (fast.decided) return fast.value;
        // asin to 2^-80 of itself (the square root adds 2^-100).
        const Rounded out = acosFromAsin(asinKernel(s), middle, negative, FAST_REL_ERR);
        if (out.decided) return out.value;
    }

    Fixed result{};
    if (middle) {
        const Fixed asin_x = fixedAsin(fixedFromDouble(ax));
        result = negative ? fixedAdd(PIO2_FIXED, asin_x) : fixedSub(PIO2_FIXED, asin_x);
    } else {
        const Fixed twice = fixedMulSmall(fixedAsin(fixedSqrt(fixedFromDouble(a), a)), 2);
        result = negative ? fixedSub(PI_FIXED, twice) : twice;
    }
    return fixedRound(result, SLOW_ERR).value;
}

// A: Dekker or Fused (arithmetic.hpp), the form of the table kernel's fast path; the rest is
// shared. Always inlined, so that the fused form's instructions are those of the function it is
// inlined into (fused.hpp).
template <class A>
[[gnu::always_inline]] inline double acos(double x) noexcept {
    if (isNan(x)) return x;
    const double ax = absOf(x);
    if (ax > 1.0) return NaN;
    if (x == 1.0) return 0.0;
    if (x == -1.0) return PI.hi;  // pi's low part is below half an ulp
    const bool negative = toBits(x) >> 63 != 0;

    // |x| <= 1/2: acos x = pi/2 - asin x. Otherwise, with a = (1 - |x|)/2 (exact) and
    // s = sqrt a: acos |x| = 2 asin s, and acos x = pi - 2 asin s for negative x.
    const bool middle = ax <= 0.5;
    const double a = (1.0 - ax) * 0.5;
    DD s{ax, 0.0};
    if (!middle) {
        const double sh = __builtin_sqrt(a);
        // One Newton step for sqrt: the correction (a - sh^2) / (2 sh). a - sh^2 is a double
        // (sh is the rounded root), so both forms compute it exactly: Dekker's product and two
        // exact subtractions, or one fused multiply-add.
        double residual = 0.0;
        if constexpr (A::fused) {
            residual = A::mulAdd(negated(sh), sh, a);
        } else {
            const DD sq = twoProd(sh, sh);
            residual = (a - sq.hi) - sq.lo;
        }
        const double sl = residual / (2.0 * sh);
        s = fastTwoSum(sh, sl);
    }
    if (s.hi != 0.0) {
        // The table kernel (2^-63, tested with 2^-62).
        const Rounded table = acosFromAsin(asinKernelTable<A>(s), middle, negative, 0x1p-62);
        if (table.decided) return table.value;
    }
    return acosRest(ax, a, s, middle, negative);
}

#if VYRA_CR_HAS_FUSED
VYRA_CR_FUSED_COPY double acosFused(double x) noexcept {
    return acos<Fused>(x);
}
#endif

}  // namespace
}  // namespace detail::cr

double crAcos(double x) noexcept {
#if VYRA_CR_HAS_FUSED
    if (detail::crFused()) return detail::cr::acosFused(x);
#endif
    return detail::cr::acos<detail::cr::Dekker>(x);
}

}  // namespace vyra_kernel
