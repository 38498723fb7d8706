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

struct SinCosEntry {
    DD sin;
    DD cos;
};

// sin and cos of j/128 for j/128 up to pi/4 and a little.
constexpr int TABLE_SIZE = 102;
constexpr std::array<SinCosEntry, TABLE_SIZE> SIN_COS_TABLE = [] {
    std::array<SinCosEntry, TABLE_SIZE> table{};
    for (int j = 0; j < TABLE_SIZE; ++j) {
        const DD a{double(j) / 128.0, 0.0};
        table[std::size_t(j)] = {j == 0 ? DD{0.0, 0.0} : sinKernel(a), cosKernel(a)};
    }
    return table;
}();

struct TableKernel {
    KernelResult operator()(DD r, bool want_sin) const noexcept {
        // j = r.hi 128 rounded to an integer (0 <= r.hi <= pi/4 and a little).
        const int j = int((r.hi * 128.0 + 0x1.8p52) - 0x1.8p52);
        // r.hi - a is exact (for j > 0 the two are within a factor of 2).
        const DD z = twoSum(r.hi - double(j) * 0x1p-7, r.lo);
        const double z2 = z.hi * z.hi;
        // w = cos z - 1 = -z^2/2 + z^4/24 - z^6/720 (below 2^-17) and s3 = sin z - z =
        // -z^3/6 + z^5/120 - z^7/5040 (below 2^-18.6 |z|), each to 2^-51.4 of itself.
        const double w = z2 * (-0.5 + z2 * (0x1.5555555555555p-5 - z2 * 0x1.6c16c16c16c17p-10));
        const double s3 =
            z.hi * z2 *
            (-0x1.5555555555555p-3 + z2 * (0x1.1111111111111p-7 - z2 * 0x1.a01a01a01a01ap-13));
        const SinCosEntry& e = SIN_COS_TABLE[std::size_t(j)];
        // sin r = S + C z + (S w + C s3), cos r = C - S z + (C w - S s3): the first two terms
        // as a double-double, the small rest in doubles.
        const DD a = want_sin ? e.sin : e.cos;
        const DD b = want_sin ? e.cos : DD{negated(e.sin.hi), negated(e.sin.lo)};
        const DD bz = twoProd(b.hi, z.hi);
        const DD head = twoSum(a.hi, bz.hi);
        const double rest =
            head.lo + bz.lo + (b.hi * z.lo + b.lo * z.hi) + a.lo + (a.hi * w + b.hi * s3);
        // The rest's terms a w and b s3 are below 2^-17 of the result and off by 2^-51.4 of
        // themselves (2^-68.4 and 2^-69.6), its sum by 2^-70; the table adds 2^-79.
        return {fastTwoSum(head.hi, rest), 0x1p-65};
    }
};

// The same kernel as the library's path for 2^-8 < |x| < 2^20, without a branch on the data:
// sine or cosine of r and the signs are chosen by index and sign bit, and the table holds
// Dekker's split of each entry's high part, which twoProd would compute. Every operation and
// its order are TableKernel's, so the result is the same double-double, to 2^-65 of itself.
//
// A row: S hi, lo, C hi, lo, -S hi, lo, then the split halves of C hi and of -S hi, so that a
// (at 0 or 2) and b (at 2 or 4, its split at 6 or 8) are chosen by index alone.
struct alignas(16) TrigRow {
    std::array<double, 10> v;
};

constexpr std::array<TrigRow, TABLE_SIZE> TRIG_ROWS = [] {
    std::array<TrigRow, TABLE_SIZE> rows{};
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const SinCosEntry& e = SIN_COS_TABLE[j];
        const DD cos_split = split(e.cos.hi);
        const DD minus_sin_split = split(negated(e.sin.hi));
        rows[j].v = {e.sin.hi,           e.sin.lo,          e.cos.hi,     e.cos.lo,
                     negated(e.sin.hi),  negated(e.sin.lo), cos_split.hi, cos_split.lo,
                     minus_sin_split.hi, minus_sin_split.lo};
    }
    return rows;
}();

constexpr u64 SIGN_BIT = u64{1} << 63;

double withSign(double x, u64 sign) noexcept {
    return fromBits(toBits(x) ^ sign);
}

// sin or cos of x for 2^-8 < |x| < 2^20; other arguments, and those whose rounding the fast
// path leaves open, go to trig and trigFull.
// Everything that trigRun's fast path does not take, out of line so that the fast path needs no
// registers saved.
template <Trig F>
[[gnu::noinline]] double trigOther(double x) noexcept {
    return trig<F>(x, TableKernel{});
}

// A: Dekker or Fused (arithmetic.hpp). Always inlined, so that the fused form's instructions
// are those of the function it is inlined into (fused.hpp).
template <Trig F, class A>
[[gnu::always_inline]] inline double trigRun(double x) noexcept {
    const u64 bits = toBits(x);
    const u64 abs_bits = bits & ~SIGN_BIT;
    // 2^-8 < |x| < 2^20 in one comparison.
    if (abs_bits - 0x3F70000000000001 >= 0x4130000000000000 - 0x3F70000000000001)
        return trigOther<F>(x);
    // |x| = q pi/2 + r by reduceModerate's operations (for |x| below pi/4 q = 0 and r = |x|
    // exactly), except that r is left as t12.hi + low, the value reduceModerate's last twoSum
    // would normalise. With |t12.hi| >= 2^-40 low (below 2^-53 |t12.hi| + 2^-48.8) cannot change
    // the sign, which is taken off by its bit.
    const double ax = fromBits(abs_bits);
    const double q = (ax * TWO_OVER_PI_D + 0x1.8p52) - 0x1.8p52;
    const auto quadrant = static_cast<unsigned>(static_cast<std::int64_t>(q) & 3);
    const double t1 = ax - q * PIO2_1;
    const DD t12 = twoSum(t1, negated(q * PIO2_2));
    const double low = (t12.lo - q * PIO2_3) - q * PIO2_4;
    const u64 r_sign = toBits(t12.hi) & SIGN_BIT;
    const double rh = withSign(t12.hi, r_sign);
    const double rl = withSign(low, r_sign);

    const unsigned odd = quadrant & 1;
    const unsigned use_sin = F == Trig::sin ? 1 - odd : odd;
    // |r| = j/128 + z; sin r = S + C z + (S w + C s3), cos r = C - S z + (C w - S s3) with a = S,
    // b = C for the sine and a = C, b = -S for the cosine. j comes from rh, within 2^-48 of |r|:
    // rh - j/128 is still exact (the two within a factor of 2 for j > 0), and z = rh - j/128 + rl
    // is |r| - j/128 exactly, as TableKernel's, below 2^-8 and a little.
    const int j = int((rh * 128.0 + 0x1.8p52) - 0x1.8p52);
    const double* row = TRIG_ROWS[std::size_t(j)].v.data();
    const unsigned ai = 2 * (1 - use_sin);
    const unsigned bi = 4 - 2 * use_sin;
    const DD a{row[ai], row[ai + 1]};
    const DD b{row[bi], row[bi + 1]};

    const DD z = twoSum(rh - double(j) * 0x1p-7, rl);
    const double z2 = z.hi * z.hi;
    // The series as TableKernel's; in the fused form each Horner step and each sum of a product
    // and a term rounds once instead of twice, which keeps them within the same bounds (2^-51.4
    // of w and s3, 2^-70 of the rest).
    const double w =
        z2 * A::mulAdd(z2, A::mulSubFrom(0x1.5555555555555p-5, z2, 0x1.6c16c16c16c17p-10), -0.5);
    const double s3 = z.hi * z2 *
                      A::mulAdd(z2, A::mulSubFrom(0x1.1111111111111p-7, z2, 0x1.a01a01a01a01ap-13),
                                -0x1.5555555555555p-3);
    // twoProd(b.hi, z.hi): one fused multiply-add, or Dekker's with b's split from the table.
    const double p = b.hi * z.hi;
    double p_err = 0.0;
    if constexpr (A::fused) {
        p_err = A::twoProd(b.hi, z.hi).lo;
    } else {
        const DD b_split{row[bi + 4], row[bi + 5]};
        const DD zs = split(z.hi);
        p_err = ((b_split.hi * zs.hi - p) + b_split.hi * zs.lo + b_split.lo * zs.hi) +
                b_split.lo * zs.lo;
    }
    // |a.hi| >= |p| (C >= 0.7 > |S z| for the cosine; S >= sin(1/128) > |C z| for the sine with
    // j > 0, a.hi = 0 for j = 0), so fastTwoSum gives twoSum's pair.
    const DD head = fastTwoSum(a.hi, p);
    const double rest =
        head.lo + p_err + A::mulAdd(b.hi, z.lo, b.lo * z.hi) + a.lo + A::mulAdd(a.hi, w, b.hi * s3);
    const DD y = fastTwoSum(head.hi, rest);

    // y is normalised, so the rounding test is roundingTest's on it.
    const double err = absOf(y.hi) * 0x1p-65 + MODERATE_ERR;
    if (absOf(y.lo) + err < halfUlpMin(y.hi) && absOf(t12.hi) >= 0x1p-40) {
        unsigned negative = 0;
        if constexpr (F == Trig::sin) {
            negative = unsigned(bits >> 63) ^ (quadrant >> 1);  // sin is odd
        } else {
            negative = (quadrant ^ (quadrant >> 1)) & 1;  // cos is even
        }
        negative ^= use_sin & unsigned(r_sign >> 63);
        return withSign(y.hi, u64{negative} << 63);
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
