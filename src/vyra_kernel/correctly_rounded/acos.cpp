// crAcos: the arc sine of a table row's Taylor series behind a double-double square root, then
// longer series, then fixed point.

// homvec4.hpp first: vector4.hpp includes it, and its bodies need vector4.hpp's types.
#include "vyra_kernel/homvec4.hpp"

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"
#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/detail/vector4.hpp"

namespace vyra_kernel {

namespace detail::cr {
namespace {

// ---------------------------------------------------------------------------------------------
// acos.

// asin s = s + s u A(u), u = s^2, A(u) = sum_k a_k u^(k-1), a_k = (2k)! / (4^k k!^2 (2k+1)).
// For |s| <= 1/2 the terms fall by 4 at least; the first nine as double-doubles (ASIN_DD), a_10
// .. a_39 as doubles (ASIN_TAIL), in constants.hpp.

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

// The rounding test after asinKernelTable, relative to acos (tools/correctly_rounded/
// error_bounds.py): asin to 2^-63, carried into acos at most halved.
constexpr double ACOS_TABLE_ERR = 0x1p-62;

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
        const Rounded table = acosFromAsin(asinKernelTable<A>(s), middle, negative, ACOS_TABLE_ERR);
        if (table.decided) return table.value;
    }
    return acosRest(ax, a, s, middle, negative);
}

// ---------------------------------------------------------------------------------------------
// acos of four arguments, one a lane: acos's operations on each lane in the same order (the
// square root and Newton step, asinKernelTable, acosFromAsin and its rounding test), so each lane
// computes the same double-double with the same bound, and a decided lane is crAcos's result.
// Lanes with a special argument or an open rounding go to crAcos itself. Vectors through
// references (see detail/vector4.hpp); A: Dekker or Fused as in acos, the fused steps one lane at
// a time (the compiler joins them into vector instructions where it can).

using detail::I4;
using detail::U4;
using detail::V4;

[[gnu::always_inline]] inline void fastTwoSum4(const V4& a, const V4& b, V4& s, V4& e) noexcept {
    const V4 sum = a + b;
    e = b - (sum - a);
    s = sum;
}

[[gnu::always_inline]] inline void twoSum4(const V4& a, const V4& b, V4& s, V4& e) noexcept {
    const V4 sum = a + b;
    const V4 bb = sum - a;
    e = (a - (sum - bb)) + (b - bb);
    s = sum;
}

// add(DD, DD) and add(DD, double) of arithmetic.hpp.
[[gnu::always_inline]] inline void add4(const V4& ah, const V4& al, const V4& bh, const V4& bl,
                                        V4& hi, V4& lo) noexcept {
    V4 s;
    V4 e;
    twoSum4(ah, bh, s, e);
    fastTwoSum4(s, e + (al + bl), hi, lo);
}

[[gnu::always_inline]] inline void add4(const V4& ah, const V4& al, const V4& b, V4& hi,
                                        V4& lo) noexcept {
    V4 s;
    V4 e;
    twoSum4(ah, b, s, e);
    fastTwoSum4(s, e + al, hi, lo);
}

template <class A>
[[gnu::always_inline]] inline void mulAdd4(const V4& a, const V4& b, const V4& c, V4& r) noexcept {
    if constexpr (A::fused) {
        VYRA_UNROLL(4)
        for (int j = 0; j < 4; ++j)
            r[j] = A::mulAdd(a[j], b[j], c[j]);
    } else {
        r = a * b + c;
    }
}

// A::twoProd lane by lane: p + e == a b exactly.
template <class A>
[[gnu::always_inline]] inline void twoProd4(const V4& a, const V4& b, V4& p, V4& e) noexcept {
    const V4 product = a * b;
    if constexpr (A::fused) {
        VYRA_UNROLL(4)
        for (int j = 0; j < 4; ++j)
            e[j] = A::twoProd(a[j], b[j]).lo;
    } else {
        // Dekker's split and product, as split and twoProd.
        const V4 ca = 134217729.0 * a;
        const V4 ah = ca - (ca - a);
        const V4 al = a - ah;
        const V4 cb = 134217729.0 * b;
        const V4 bh = cb - (cb - b);
        const V4 bl = b - bh;
        e = ((ah * bh - product) + ah * bl + al * bh) + al * bl;
    }
    p = product;
}

// Lane by lane: where mask is set a, elsewhere b.
[[gnu::always_inline]] inline void select4(const I4& mask, const V4& a, const V4& b,
                                           V4& r) noexcept {
    r = reinterpret_cast<V4>((mask & reinterpret_cast<I4>(a)) | (~mask & reinterpret_cast<I4>(b)));
}

template <class A>
[[gnu::always_inline]] inline void acos4(const double* x, double* results) noexcept {
    const V4 xv = *detail::in4(x);
    const U4 bits = reinterpret_cast<U4>(xv);
    const V4 ax = reinterpret_cast<V4>(bits & (~U4{} >> 1));
    const I4 negative = reinterpret_cast<I4>(bits) < 0;
    const I4 middle = ax <= 0.5;
    const V4 a = (1.0 - ax) * 0.5;

    // s = sqrt a by acos's square root and Newton step, or |x| for the middle lanes. a is
    // taken as 0 where it is not positive (|x| >= 1 or NaN: lanes that go to crAcos), so that
    // no lane takes the square root of a negative number.
    V4 root_of{};
    select4(a > 0.0, a, V4{}, root_of);
    V4 sh;
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j)
        sh[j] = __builtin_sqrt(root_of[j]);
    V4 residual;
    if constexpr (A::fused) {
        mulAdd4<A>(-sh, sh, a, residual);
    } else {
        V4 sq_hi;
        V4 sq_lo;
        twoProd4<A>(sh, sh, sq_hi, sq_lo);
        residual = (a - sq_hi) - sq_lo;
    }
    const V4 sl = residual / (2.0 * sh);
    V4 s_hi;
    V4 s_lo;
    fastTwoSum4(sh, sl, s_hi, s_lo);
    select4(middle, ax, s_hi, s_hi);
    select4(middle, V4{}, s_lo, s_lo);

    // asinKernelTable: the rows by lane (row 0 for a lane out of range; it goes to crAcos).
    const V4 grid = (s_hi * double(ASIN_GRID) + 0x1.8p52) - 0x1.8p52;
    V4 c;
    V4 asin_c_hi;
    V4 asin_c_lo;
    V4 d1_hi;
    V4 d1_lo;
    V4 q_coefficients[ASIN_Q_TERMS];
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j) {
        const double g = grid[j];
        const int i = g >= 0.0 && g < double(ASIN_ROWS_COUNT) ? int(g) : 0;
        const AsinRow& row = ASIN_ROWS[std::size_t(i)];
        c[j] = double(i) / ASIN_GRID;
        asin_c_hi[j] = row.asin_c.hi;
        asin_c_lo[j] = row.asin_c.lo;
        d1_hi[j] = row.d1.hi;
        d1_lo[j] = row.d1.lo;
        VYRA_UNROLL(16)
        for (std::size_t k = 0; k < ASIN_Q_TERMS; ++k)
            q_coefficients[k][j] = row.q[k];
    }
    V4 h_hi;
    V4 h_lo;
    twoSum4(s_hi - c, s_lo, h_hi, h_lo);
    V4 t1p_hi;
    V4 t1p_lo;
    twoProd4<A>(d1_hi, h_hi, t1p_hi, t1p_lo);
    V4 cross;
    mulAdd4<A>(d1_hi, h_lo, d1_lo * h_hi, cross);
    V4 t1_hi;
    V4 t1_lo;
    fastTwoSum4(t1p_hi, t1p_lo + cross, t1_hi, t1_lo);
    V4 q = q_coefficients[ASIN_Q_TERMS - 1];
    VYRA_UNROLL(16)
    for (std::size_t k = ASIN_Q_TERMS - 1; k > 0; --k)
        mulAdd4<A>(h_hi, q, q_coefficients[k - 1], q);
    const V4 r = (h_hi * h_hi) * q;
    V4 sum_hi;
    V4 sum_lo;
    add4(asin_c_hi, asin_c_lo, t1_hi, t1_lo, sum_hi, sum_lo);
    V4 as_hi;
    V4 as_lo;
    add4(sum_hi, sum_lo, r, as_hi, as_lo);

    // acosFromAsin: base + factor asin, then its rounding test.
    V4 base_hi;
    V4 base_lo;
    V4 factor;
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j) {
        const unsigned m = middle[j] != 0 ? 1 : 0;
        const unsigned n = negative[j] != 0 ? 1 : 0;
        factor[j] = ACOS_FACTOR[2 * m + n];
        base_hi[j] = ACOS_BASE[(1 - m) * (2 - n)].hi;
        base_lo[j] = ACOS_BASE[(1 - m) * (2 - n)].lo;
    }
    V4 y_hi;
    V4 y_lo;
    add4(base_hi, base_lo, factor * as_hi, factor * as_lo, y_hi, y_lo);
    V4 n_hi;
    V4 n_lo;
    fastTwoSum4(y_hi, y_lo, n_hi, n_lo);
    // halfUlpMin of each lane's n_hi (normal: acos of |x| < 1 is above 2^-27).
    const U4 n_bits = reinterpret_cast<U4>(n_hi) & (~U4{} >> 1);
    const U4 power_of_two = reinterpret_cast<U4>((n_bits & (((U4{} + 1) << 52) - 1)) == 0);
    const U4 half_exponent = (n_bits >> 52) - 53 + power_of_two;  // -54 at a power of two
    const V4 half_ulp = reinterpret_cast<V4>(half_exponent << 52);
    const V4 abs_lo = reinterpret_cast<V4>(reinterpret_cast<U4>(n_lo) & (~U4{} >> 1));
    const V4 abs_hi = reinterpret_cast<V4>(n_bits);
    const I4 decided = (abs_lo + abs_hi * ACOS_TABLE_ERR < half_ulp) & (ax < 1.0) & (s_hi != 0.0);
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j)
        results[j] = decided[j] != 0 ? n_hi[j] : crAcos(x[j]);
}

#if VYRA_CR_HAS_FUSED
VYRA_CR_FUSED_COPY double acosFused(double x) noexcept {
    return acos<Fused>(x);
}

VYRA_CR_FUSED_COPY void acos4Fused(const double* x, double* results) noexcept {
    acos4<Fused>(x, results);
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

void detail::crAcos4(const double* x, double* results) noexcept {
#if VYRA_CR_HAS_FUSED
    if (crFused()) return cr::acos4Fused(x, results);
#endif
    cr::acos4<cr::Dekker>(x, results);
}

}  // namespace vyra_kernel
