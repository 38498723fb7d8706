// crCos and crSin at run time: a table kernel in front of the bodies of sin_cos.hpp.

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"

namespace vyra_kernel {

namespace detail::cr {
namespace {

// ---------------------------------------------------------------------------------------------
// The run-time kernel of cos and sin: r = a + z with a = j/128 the nearest multiple of 1/128,
// then sin r = sin a cos z + cos a sin z and cos r = cos a cos z - sin a sin z. With |z| <= 2^-8
// the series of cos z and sin z are short; sin a and cos a come from a table computed by the
// Taylor kernels while the library is built (to 2^-79).

// sin and cos of j/128 for j/128 up to pi/4 and a little.
constexpr int TABLE_SIZE = 102;

// A row: S hi, lo, C hi, lo, -S hi, lo, then the split halves (split) of C hi and of -S hi, so
// that a (at 0 or 2) and b (at 2 or 4, its split at 6 or 8) are chosen by index alone: sin r =
// S + C z + (S w + C s3) with a = S, b = C, cos r = C - S z + (C w - S s3) with a = C, b = -S.
struct alignas(16) TrigRow {
    std::array<double, 10> v;
};

constexpr std::array<TrigRow, TABLE_SIZE> TRIG_ROWS = [] {
    std::array<TrigRow, TABLE_SIZE> rows{};
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const DD a{double(j) / 128.0, 0.0};
        const DD s = j == 0 ? DD{0.0, 0.0} : sinKernel(a);
        const DD c = cosKernel(a);
        const DD c_split = split(c.hi);
        const DD minus_s_split = split(negated(s.hi));
        rows[j].v = {s.hi,
                     s.lo,
                     c.hi,
                     c.lo,
                     negated(s.hi),
                     negated(s.lo),
                     c_split.hi,
                     c_split.lo,
                     minus_s_split.hi,
                     minus_s_split.lo};
    }
    return rows;
}();

// Relative error of tableSinCos: the rest's terms a w and b s3 are below 2^-17 of the result
// and off by 2^-51.4 of themselves (2^-68.4 and 2^-69.6), its sum by 2^-70; the table adds
// 2^-79.
constexpr double TABLE_KERNEL_ERR = 0x1p-65;

// sin (use_sin = 1) or cos (0) of r = rh + rl >= 0, |r| <= pi/4 and a little, rl below 2^-48 (rh
// need not be rl's normalised partner). A: Dekker or Fused (arithmetic.hpp); always inlined, so
// that the fused form's instructions are those of the function it is inlined into (fused.hpp).
// The result is normalised.
template <class A>
[[gnu::always_inline]] inline DD tableSinCos(double rh, double rl, unsigned use_sin) noexcept {
    // j from rh, within 2^-48 of r: rh - j/128 is exact (the two within a factor of 2 for j > 0),
    // and z = rh - j/128 + rl is r - j/128 exactly, below 2^-8 and a little.
    const int j = int((rh * 128.0 + 0x1.8p52) - 0x1.8p52);
    const double* row = TRIG_ROWS[std::size_t(j)].v.data();
    const unsigned ai = 2 * (1 - use_sin);
    const unsigned bi = 4 - 2 * use_sin;
    const DD a{row[ai], row[ai + 1]};
    const DD b{row[bi], row[bi + 1]};
    const DD z = twoSum(rh - double(j) * 0x1p-7, rl);
    const double z2 = z.hi * z.hi;
    const double w = cosMinusOne<A>(z2);
    const double s3 = sinMinusArgument<A>(z.hi, z2);
    const DD p = A::twoProd(b.hi, DD{row[bi + 4], row[bi + 5]}, z.hi);
    // |a.hi| >= |p| (C >= 0.7 > |S z| for the cosine; S >= sin(1/128) > |C z| for the sine with
    // j > 0, a.hi = 0 for j = 0), so fastTwoSum gives twoSum's pair. The first two terms as a
    // double-double, the small rest in doubles.
    const DD head = fastTwoSum(a.hi, p.hi);
    const double rest =
        head.lo + p.lo + A::mulAdd(b.hi, z.lo, b.lo * z.hi) + a.lo + A::mulAdd(a.hi, w, b.hi * s3);
    return fastTwoSum(head.hi, rest);
}

// The kernel of trig and trigFull (sin_cos.hpp) at run time.
struct TableKernel {
    KernelResult operator()(DD r, bool want_sin) const noexcept {
        return {tableSinCos<Dekker>(r.hi, r.lo, want_sin ? 1 : 0), TABLE_KERNEL_ERR};
    }
};

constexpr u64 SIGN_BIT = u64{1} << 63;

double withSign(double x, u64 sign) noexcept {
    return fromBits(toBits(x) ^ sign);
}

// Everything that trigRun's fast path does not take, out of line so that the fast path needs no
// registers saved.
template <Trig F>
[[gnu::noinline]] double trigOther(double x) noexcept {
    return trig<F>(x, TableKernel{});
}

// sin or cos of x for 2^-8 < |x| < 2^20, without a branch on the data: sine or cosine of r and
// the signs are chosen by index and sign bit. Other arguments, and those whose rounding this path
// leaves open, go to trig and trigFull. A: Dekker or Fused (arithmetic.hpp).
template <Trig F, class A>
[[gnu::always_inline]] inline double trigRun(double x) noexcept {
    const u64 bits = toBits(x);
    const u64 abs_bits = bits & ~SIGN_BIT;
    // 2^-8 < |x| < 2^20 in one comparison.
    if (abs_bits - 0x3F70000000000001 >= 0x4130000000000000 - 0x3F70000000000001)
        return trigOther<F>(x);
    // |x| = q pi/2 + r, r = m.hi + m.lo not normalised. With |m.hi| >= 2^-40 m.lo (below
    // 2^-53 |m.hi| + 2^-48.8) cannot change the sign, which is taken off by its bit.
    const Moderate m = reduceModerate(fromBits(abs_bits));
    const u64 r_sign = toBits(m.hi) & SIGN_BIT;
    const unsigned odd = m.quadrant & 1;
    const unsigned use_sin = F == Trig::sin ? 1 - odd : odd;
    const DD y = tableSinCos<A>(withSign(m.hi, r_sign), withSign(m.lo, r_sign), use_sin);
    // r is off by MODERATE_ERR at most, and sin and cos change by no more than r does.
    const Rounded out = roundingTestNormalised(y, absOf(y.hi) * TABLE_KERNEL_ERR + MODERATE_ERR);
    if (out.decided && absOf(m.hi) >= 0x1p-40) {
        unsigned negative = 0;
        if constexpr (F == Trig::sin) {
            negative = unsigned(bits >> 63) ^ (m.quadrant >> 1);  // sin is odd
        } else {
            negative = (m.quadrant ^ (m.quadrant >> 1)) & 1;  // cos is even
        }
        negative ^= use_sin & unsigned(r_sign >> 63);
        return withSign(out.value, u64{negative} << 63);
    }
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
