// crAcos: a table of asin's Taylor coefficients in doubles behind the square root, then the
// Taylor series in double-double, then fixed point.

// homvec4.hpp first: vector4.hpp includes it, and its bodies need vector4.hpp's types.
#include "vyra_kernel/homvec4.hpp"

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/acos_table.hpp"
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

// Every argument below 1 in magnitude comes to B + F asin s, s in [0, 1/2], in one of four
// forms (B, F), numbered 2 middle + negative: |x| > 1/2 gives 2 asin s or pi - 2 asin s with
// s = sqrt((1 - |x|) / 2), |x| <= 1/2 gives pi/2 - asin |x| or pi/2 + asin |x|.
constexpr std::size_t ACOS_FORMS = 4;
constexpr std::array<DD, ACOS_FORMS> ACOS_FORM_BASE = {DD{0.0, 0.0}, PI, PIO2, PIO2};
constexpr std::array<double, ACOS_FORMS> ACOS_FACTOR = {2.0, -2.0, -1.0, 1.0};

// The first run-time try, from a table (acos_table.hpp, generated with MPFR by
// tools/correctly_rounded): with c = i/256 the grid point nearest to s and h = s - c
// (|h| <= 2^-9, exact),
//   B + F asin s = (B + F asin c) + F d1 h + F h^2 Q(h),  Q(h) = d2 + d3 h + ... + d7 h^5,
// the d_k asin's Taylor coefficients at c. B + F asin c comes from the table as a double-double
// (ACOS_BASE, four forms a row), F d1 h is an exact product plus d1's low part, and
// F h^2 Q(h), below 2^-17.8 of asin s, is evaluated in doubles by Estrin's scheme (a chain
// of three dependent steps instead of five). After the square root s = s_hi + s_lo; the low
// part enters through the slope at s_hi, asin'(s_hi) = d1 + 2 d2 h + ..., to first order.
constexpr int ACOS_GRID = 256;
constexpr std::size_t ACOS_ROW = 8;  // d1.hi, d1.lo, d2 .. d7
static_assert(ACOS_ROWS.size() == std::size_t(ACOS_GRID / 2 + 1) * ACOS_ROW);
static_assert(ACOS_BASE.size() == std::size_t(ACOS_GRID / 2 + 1) * ACOS_FORMS);
// This file's own copies: internal, so reached directly rather than through the global offset
// table of a shared library, and a row of each (64 bytes) in one cache line.
static_assert(ACOS_ROW * sizeof(double) == 64 && ACOS_FORMS * sizeof(DD) == 64);
alignas(64) constexpr auto ROWS = ACOS_ROWS;
alignas(64) constexpr auto BASES = ACOS_BASE;

// The rounding test's bound after the table, relative to acos x
// (tools/correctly_rounded/error_bounds.py derives it).
constexpr double ACOS_TABLE_ERR = 0x1p-66;

// Adding 1.5 2^52 to a double in [0, 2^51) rounds it to an integer, which then stands in the
// low bits of the sum.
constexpr double ROUND_SHIFT = 0x1.8p52;

// The steps on one double or on four lanes (D = double or V4), written once: each lane of the
// four does the scalar operations in the scalar order. Vectors by reference (detail/vector4.hpp).
template <class A>
[[gnu::always_inline]] inline void mulAddOf(const double& a, const double& b, const double& c,
                                            double& r) noexcept {
    r = A::mulAdd(a, b, c);
}
// Four fused multiply-adds in one instruction where the compiler does not join the lanes' by
// itself (GCC; clang does). The four lane fused copy runs only in code compiled for AVX2 and FMA
// (fused.hpp), where the instruction is there.
template <class A>
[[gnu::always_inline]] inline void mulAddOf(const V4& a, const V4& b, const V4& c, V4& r) noexcept {
    if constexpr (A::fused) {
#if defined(__x86_64__) && !defined(__clang__)
        V4 acc = c;
        asm("vfmadd231pd %2, %1, %0" : "+x"(acc) : "x"(a), "x"(b));
        r = acc;
#else
        VYRA_UNROLL(4)
        for (int j = 0; j < 4; ++j)
            r[j] = A::mulAdd(a[j], b[j], c[j]);
#endif
    } else {
        r = a * b + c;
    }
}

// p + e == a b exactly.
template <class A>
[[gnu::always_inline]] inline void twoProdOf(const double& a, const double& b, double& p,
                                             double& e) noexcept {
    if constexpr (A::fused) {
        // -p rather than A::twoProd's bitwise negation: the same number, without a trip
        // through an integer register.
        p = a * b;
        e = A::mulAdd(a, b, -p);
    } else {
        const DD r = A::twoProd(a, b);
        p = r.hi;
        e = r.lo;
    }
}
template <class A>
[[gnu::always_inline]] inline void twoProdOf(const V4& a, const V4& b, V4& p, V4& e) noexcept {
    const V4 product = a * b;
    if constexpr (A::fused) {
        mulAddOf<A>(a, b, -product, e);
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

// The square root's low part, times 256: s_hi = sqrt(a) rounded, 256 s_lo = 256 (a - s_hi^2) /
// (2 s_hi), the residual exact in both forms (Dekker's product and two exact subtractions, or
// one fused multiply-add), the scaling by a power of two exact.
template <class A, class D>
[[gnu::always_inline]] inline void sqrtLowScaled(const D& a, const D& s_hi,
                                                 D& s_lo_scaled) noexcept {
    D residual;
    if constexpr (A::fused) {
        mulAddOf<A>(-s_hi, s_hi, a, residual);
    } else {
        D sq_hi;
        D sq_lo;
        twoProdOf<A>(s_hi, s_hi, sq_hi, sq_lo);
        residual = (a - sq_hi) - sq_lo;
    }
    s_lo_scaled = residual / (s_hi * (2.0 / ACOS_GRID));
}

// The table evaluation: y = hi + lo approximates B + F asin s to ACOS_TABLE_ERR, and up == dn
// when every value within the bound rounds to the same double, up. s = s_hi + s_lo with
// s_lo_scaled = 256 s_lo, k = i the row of s_hi, f = F, base the row's B + F asin(i/256), row its
// coefficients. The table holds 256^-k d_k, so that u = 256 h = 256 s_hi - i (exact) stands
// for h: the same products, scaled by powers of two. With root false s_lo is 0 (|x| <= 1/2).
template <class A, bool root, class D>
[[gnu::always_inline]] inline void acosTable(const D& s_hi, const D& s_lo_scaled, const D& k,
                                             const D& f, const D& base_hi, const D& base_lo,
                                             const D (&row)[ACOS_ROW], D& up, D& dn) noexcept {
    const D grid = D{} + double(ACOS_GRID);
    D u;
    mulAddOf<A>(s_hi, grid, -k, u);  // exact: 256 s_hi is, and within 1/2 of k
    const D fu = f * u;              // exact: F is +-1 or +-2
    D p;
    D p_lo;
    twoProdOf<A>(row[0], fu, p, p_lo);
    // |base_hi| >= |p| (or base_hi = 0): fastTwoSum.
    const D hi = base_hi + p;
    const D e = p - (hi - base_hi);
    // Q = (d2 + d3 u) + u^2 (d4 + d5 u) + u^4 (d6 + d7 u), d_k scaled.
    const D u2 = u * u;
    const D u4 = u2 * u2;
    D q0;
    D q1;
    D q2;
    mulAddOf<A>(row[3], u, row[2], q0);
    mulAddOf<A>(row[5], u, row[4], q1);
    mulAddOf<A>(row[7], u, row[6], q2);
    mulAddOf<A>(u2, q1, q0, q0);
    D q;
    mulAddOf<A>(u4, q2, q0, q);
    D small;
    mulAddOf<A>(row[1], fu, base_lo + p_lo, small);
    if constexpr (root) {
        // s_lo times the slope d1 + 2 d2 h (the next term, 3 d3 h^2 s_lo, is in the bound).
        D slope;
        mulAddOf<A>(2.0 * u, row[2], row[0], slope);
        mulAddOf<A>(f * s_lo_scaled, slope, small + e, small);
    } else {
        small = small + e;
    }
    D lo;
    mulAddOf<A>(f * u2, q, small, lo);
    roundingBounds(hi, lo, hi * ACOS_TABLE_ERR, up, dn);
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
[[gnu::always_inline]] inline Rounded acosFromAsin(DD as, std::size_t form,
                                                   double rel_err) noexcept {
    const double factor = ACOS_FACTOR[form];
    const DD y = add(ACOS_FORM_BASE[form], DD{factor * as.hi, factor * as.lo});
    return roundingTest(y, absOf(y.hi) * rel_err);
}

// What the table leaves open (about one argument in a thousand): the Taylor series, then fixed
// point. s = s_hi + s_lo as acos computed it; a = (1 - |x|) / 2.
[[gnu::noinline]] double acosRest(double ax, double a, double s_hi, double s_lo,
                                  std::size_t form) noexcept {
    const bool middle = form >= 2;
    const bool negative = form % 2 != 0;
    const DD s = fastTwoSum(s_hi, s_lo);
    if (s.hi != 0.0) {
        // asin to 2^-80 of itself (the square root adds 2^-100).
        const Rounded out = acosFromAsin(asinKernel(s), form, FAST_REL_ERR);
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

// NaN, |x| >= 1.
[[gnu::noinline]] double acosOutside(double x) noexcept {
    if (isNan(x)) return x;
    if (x == 1.0) return 0.0;
    if (x == -1.0) return PI.hi;  // pi's low part is below half an ulp
    return NaN;
}

// A: Dekker or Fused (arithmetic.hpp), the form of the table's fast path; the rest is shared.
// Always inlined, so that the fused form's instructions are those of the function it is inlined
// into (fused.hpp).
// The table's try for s = s_hi + s_lo_scaled / 256 in form `form`, then acosRest.
template <class A, bool root>
[[gnu::always_inline]] inline double acosFrom(double ax, double a, double s_hi, double s_lo_scaled,
                                              std::size_t form) noexcept {
    // One step in the fused form: 256 s_hi is exact, so both forms round the same sum.
    const double shifted = A::mulAdd(s_hi, double(ACOS_GRID), ROUND_SHIFT);
    const std::size_t i = std::size_t(toBits(shifted) - toBits(ROUND_SHIFT));
    const DD base = BASES[ACOS_FORMS * i + form];
    double row[ACOS_ROW];
    VYRA_UNROLL(16)
    for (std::size_t k = 0; k < ACOS_ROW; ++k)
        row[k] = ROWS[ACOS_ROW * i + k];
    double up = 0.0;
    double dn = 0.0;
    acosTable<A, root>(s_hi, s_lo_scaled, shifted - ROUND_SHIFT, ACOS_FACTOR[form], base.hi,
                       base.lo, row, up, dn);
    if (up == dn) return up;
    return acosRest(ax, a, s_hi, s_lo_scaled * (1.0 / ACOS_GRID), form);
}

// A: Dekker or Fused (arithmetic.hpp), the form of the table's fast path; the rest is shared.
// Always inlined, so that the fused form's instructions are those of the function it is inlined
// into (fused.hpp).
template <class A>
[[gnu::always_inline]] inline double acos(double x) noexcept {
    const double ax = __builtin_fabs(x);
    if (!(ax < 1.0)) return acosOutside(x);
    // acos(-0) = acos(0): either form gives pi/2.
    const std::size_t form = 2 * std::size_t(ax <= 0.5) + std::size_t(x < 0.0);
    const double a = (1.0 - ax) * 0.5;  // exact
    // Two copies of the rest: the middle one without the square root's low part.
    if (form >= 2) return acosFrom<A, false>(ax, a, ax, 0.0, form);
    const double s_hi = __builtin_sqrt(a);
    double s_lo_scaled = 0.0;
    sqrtLowScaled<A>(a, s_hi, s_lo_scaled);
    return acosFrom<A, true>(ax, a, s_hi, s_lo_scaled, form);
}

// ---------------------------------------------------------------------------------------------
// acos of four arguments, one a lane: acos's operations on each lane (the square root and its
// low part, acosTable and its test), so a decided lane is crAcos's result. Lanes with |x| >= 1,
// NaN or an open rounding go to crAcos itself. A: Dekker or Fused as in acos, the fused steps
// one lane at a time (the compiler joins them into vector instructions where it can).

using detail::I4;
using detail::U4;
using detail::V2;
using detail::V4;

// Lane by lane: where mask is set a, elsewhere b.
[[gnu::always_inline]] inline void select4(const I4& mask, const V4& a, const V4& b,
                                           V4& r) noexcept {
    r = reinterpret_cast<V4>((mask & reinterpret_cast<I4>(a)) | (~mask & reinterpret_cast<I4>(b)));
}

template <class A>
[[gnu::always_inline]] inline void acos4(const double* x, double* results) noexcept {
    if constexpr (!A::fused) {
        // The Dekker form one lane after another: in two-lane SSE2 vectors the lanes' row
        // indices, gathers and exact products cost twice the scalar path's time (26 against 13
        // ns a lane on x86-64), and where there are no vectors the lanes are scalar anyway.
        VYRA_UNROLL(4)
        for (int j = 0; j < 4; ++j)
            results[j] = acos<A>(x[j]);
        return;
    }
    const V4 xv = *detail::in4(x);
    const U4 sign = U4{} + (u64{1} << 63);
    const V4 ax = reinterpret_cast<V4>(reinterpret_cast<U4>(xv) & ~sign);
    // NaN and |x| >= 1 compute with |x| taken as 0 and go to crAcos.
    const I4 inside = ax < 1.0;
    V4 a_x;
    select4(inside, ax, V4{}, a_x);
    const I4 middle = a_x <= 0.5;
    const I4 negative = xv < 0.0;
    const V4 a = (1.0 - a_x) * 0.5;
    V4 root;
    detail::sqrt4<A::fused>(a, root);
    V4 root_lo;
    sqrtLowScaled<A>(a, root, root_lo);
    V4 s_hi;
    V4 s_lo;
    select4(middle, a_x, root, s_hi);
    select4(middle, V4{}, root_lo, s_lo);
    V4 shifted;
    mulAddOf<A>(s_hi, V4{} + double(ACOS_GRID), V4{} + ROUND_SHIFT, shifted);
    // The row and, four to a row, the form 2 middle + negative: F = +-1 in the middle, +-2
    // outside, negative where middle and negative differ (ACOS_FACTOR).
    const U4 row_index = reinterpret_cast<U4>(shifted) - toBits(ROUND_SHIFT);
    const U4 base_index = ACOS_FORMS * row_index + (reinterpret_cast<U4>(middle) & 2) +
                          (reinterpret_cast<U4>(negative) & 1);
    V4 magnitude;
    select4(middle, V4{} + 1.0, V4{} + 2.0, magnitude);
    const V4 f = reinterpret_cast<V4>(reinterpret_cast<U4>(magnitude) |
                                      (reinterpret_cast<U4>(middle ^ negative) & sign));
    // The rows by lane, turned into one vector a coefficient: coefficients 0-3 and 4-7 of each
    // row as four lanes, then transposed.
    V4 rows[2][4];
    V2 bases[4];
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j) {
        const double* row = &ROWS[ACOS_ROW * std::size_t(row_index[j])];
        rows[0][j] = *detail::in4(row);
        rows[1][j] = *detail::in4(row + 4);
        bases[j] = *detail::in2(&BASES[std::size_t(base_index[j])].hi);
    }
    VYRA_UNROLL(2)
    for (auto& quad : rows)
        detail::transpose4(quad);
    const V4 row[ACOS_ROW] = {rows[0][0], rows[0][1], rows[0][2], rows[0][3],
                              rows[1][0], rows[1][1], rows[1][2], rows[1][3]};
    const V4 bases01 = __builtin_shufflevector(bases[0], bases[1], 0, 1, 2, 3);
    const V4 bases23 = __builtin_shufflevector(bases[2], bases[3], 0, 1, 2, 3);
    const V4 base_hi = __builtin_shufflevector(bases01, bases23, 0, 2, 4, 6);
    const V4 base_lo = __builtin_shufflevector(bases01, bases23, 1, 3, 5, 7);
    V4 up;
    V4 dn;
    acosTable<A, true>(s_hi, s_lo, shifted - ROUND_SHIFT, f, base_hi, base_lo, row, up, dn);
    const I4 decided = (up == dn) & inside;
    // xv, not x: results may be x.
    *detail::out4(results) = up;
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j) {
        if (decided[j] == 0) results[j] = crAcos(xv[j]);
    }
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
