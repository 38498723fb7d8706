// crCos and crSin at run time: a table kernel in front of the bodies of sin_cos.hpp.

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"
#include "vyra_kernel/correctly_rounded/sin_cos_table.hpp"

namespace vyra_kernel {

namespace detail::cr {
namespace {

// ---------------------------------------------------------------------------------------------
// The run-time kernel of cos and sin: v = k pi/256 + u with |u| <= pi/512 (and a little), then
// sin v = a cos u + b sin u with a = sin(k pi/256), b = cos(k pi/256) = sin((k + 128) pi/256);
// cos v is sin(v + pi/2), the same with k + 128. The table (sin_cos_table.hpp, from MPFR) holds the
// whole circle, so the row is k's low nine bits and the signs come with it. cos u = 1 + w and
// sin u = u + s3 by the short series in doubles; a + b u_hi in double-double, the rest in doubles.

// Relative error of sinCosPi256 (tools/correctly_rounded/error_bounds.py): a w is below 2^-14.7
// of the result and b s3 below 2^-17.3, each to 2^-52.4 of itself plus its product's and sum's
// roundings; the omitted u_lo and lo-part products below 2^-67.7 each.
constexpr double TABLE_KERNEL_ERR = 0x1p-64;

// The absolute error of sinCosPi256's argument u = uh + ul in trigRun: k P3 rounded, and pi/256
// beyond the three pieces, times |k| < 2^26.4.
constexpr double PI256_REDUCTION_ERR = 0x1p-86;

// The same in TableKernel (k <= 65, and r's low part added), beside r's own error.
constexpr double PI256_SPLIT_ERR = 0x1p-104;

// sin(row pi/256 + u) with u = uh + ul (any two doubles, |u| <= pi/512 and a little, |ul| below
// 2^-31). A: Dekker or Fused (arithmetic.hpp); always inlined, so that the fused form's
// instructions are those of the function it is inlined into (fused.hpp). The result is
// normalised.
template <class A>
[[gnu::always_inline]] inline DD sinCosPi256(unsigned row, double uh, double ul) noexcept {
    const DD a = SIN_PI256[row & 511];
    const DD b = SIN_PI256[(row + 128) & 511];
    const DD u = twoSum(uh, ul);
    const double z2 = u.hi * u.hi;
    // cos u - 1 = w - u_hi u_lo, sin u - u = s3 (each to below 2^-67 of the result).
    const double w = A::mulSubFrom(cosMinusOne<A>(z2), u.hi, u.lo);
    const double s3 = sinMinusArgument<A>(u.hi, z2);
    const DD p = A::twoProd(b.hi, u.hi);
    // |a.hi| >= |p| (a >= sin(pi/256) > 2 |b u| unless a = 0), so fastTwoSum gives twoSum's
    // pair. The first two terms as a double-double, the rest (below 2^-14.5 of the result) in
    // doubles.
    const DD head = fastTwoSum(a.hi, p.hi);
    const double rest =
        head.lo + p.lo + A::mulAdd(b.hi, u.lo, b.lo * u.hi) + a.lo + A::mulAdd(a.hi, w, b.hi * s3);
    return fastTwoSum(head.hi, rest);
}

// x = k pi/256 + uh + ul for |x| < 2^20 (|k| < 2^26.4), k's low bits in row. With pi/256 = P1 +
// P2 + P3: k P1 and k P2 are exact (26 bits times at most 27); x - k P1 is exact (the two are
// within a factor of 2, or k = 0), and so is its difference with k P2 (all multiples of 2^-60
// for |x| >= 2^-8, the result below 2^-7). So uh is exact, and ul = -k P3 is off by
// PI256_REDUCTION_ERR at most.
struct Pi256Reduced {
    unsigned row;
    double uh;
    double ul;
};

template <class A>
[[gnu::always_inline]] inline Pi256Reduced reducePi256(double x) noexcept {
    // k = x 256/pi to the nearest integer, in the low bits of t.
    const double t = A::mulAdd(x, INV_PI256, 0x1.8p52);
    const double kd = t - 0x1.8p52;
    return {unsigned(toBits(t)), A::mulSubFrom(A::mulSubFrom(x, kd, PI256_1), kd, PI256_2),
            kd * negated(PI256_3)};
}

// The kernel of trig and trigFull (sin_cos.hpp) at run time: r = k pi/256 + u with 0 <= k <= 65,
// u's low part r.lo - k P3 (PI256_SPLIT_ERR beside r's own error).
struct TableKernel {
    KernelResult operator()(DD r, bool want_sin) const noexcept {
        const Pi256Reduced red = reducePi256<Dekker>(r.hi);
        const DD y = sinCosPi256<Dekker>(red.row + (want_sin ? 0 : 128), red.uh, r.lo + red.ul);
        return {y, TABLE_KERNEL_ERR, PI256_SPLIT_ERR};
    }
};

constexpr u64 SIGN_BIT = u64{1} << 63;

// Everything that trigRun's fast path does not take, out of line so that the fast path needs no
// registers saved.
template <Trig F>
[[gnu::noinline]] double trigOther(double x) noexcept {
    return trig<F>(x, TableKernel{});
}

// sin or cos of x for 2^-8 < |x| < 2^20, without a branch on the data: x = k pi/256 + u, and the
// row of k (plus 128 for the cosine) carries the quadrant and the signs. Other arguments, and
// those whose rounding this path leaves open, go to trig and trigFull. A: Dekker or Fused
// (arithmetic.hpp).
template <Trig F, class A>
[[gnu::always_inline]] inline double trigRun(double x) noexcept {
    const u64 abs_bits = toBits(x) & ~SIGN_BIT;
    // 2^-8 < |x| < 2^20 in one comparison.
    if (abs_bits - 0x3F70000000000001 >= 0x4130000000000000 - 0x3F70000000000001)
        return trigOther<F>(x);
    const Pi256Reduced red = reducePi256<A>(x);
    const DD y = sinCosPi256<A>(red.row + (F == Trig::sin ? 0 : 128), red.uh, red.ul);
    // u is off by PI256_REDUCTION_ERR at most, and sin and cos change by no more than u does.
    // Both bounds exceed their budgets (2^-64.7 and 2^-86.07) by far more than the test's own
    // roundings need (2^-52 of the bound and 2^-106 of the result).
    const Rounded out = roundingTestEnds(y, absOf(y.hi) * TABLE_KERNEL_ERR + PI256_REDUCTION_ERR);
    if (out.decided) return out.value;
    return trigFull<F>(x, TableKernel{});
}

#if VYRA_CR_HAS_FUSED
VYRA_CR_FUSED_COPY double cosFused(double x) noexcept {
    return trigRun<Trig::cos, Fused>(x);
}

VYRA_CR_FUSED_COPY double sinFused(double x) noexcept {
    return trigRun<Trig::sin, Fused>(x);
}
#endif

}  // namespace
}  // namespace detail::cr

double detail::crCosLinked(double x) noexcept {
#if VYRA_CR_HAS_FUSED
    if (crFused()) return cr::cosFused(x);
#endif
    return cr::trigRun<cr::Trig::cos, cr::Dekker>(x);
}

double detail::crSinLinked(double x) noexcept {
#if VYRA_CR_HAS_FUSED
    if (crFused()) return cr::sinFused(x);
#endif
    return cr::trigRun<cr::Trig::sin, cr::Dekker>(x);
}

}  // namespace vyra_kernel
