#include "vyra_kernel/correctly_rounded.hpp"

namespace vyra_kernel {

namespace detail::cr {

// Whether m^4 * x < 1 for m = M * 2^-mk and x = X * 2^-52, i.e. M^4 X < 2^(52 + 4 mk), exactly.
namespace {

bool fourthPowerTimesBelowOne(u64 M, int mk, u64 X) noexcept {
    // M < 2^55 and X < 2^57: M^2 fits 110 bits, M^4 X 277 bits (5 limbs).
    const u128 m2 = u128{M} * M;
    const u64 a[2] = {u64(m2), u64(m2 >> 64)};
    std::array<u64, 5> m4{};  // m2 * m2
    for (std::size_t i = 0; i < 2; ++i) {
        u64 carry = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            const u128 t = u128{a[i]} * a[j] + m4[i + j] + carry;
            m4[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        m4[i + 2] = carry;
    }
    std::array<u64, 6> prod{};  // m4 * X
    u64 carry = 0;
    for (int i = 0; i < 5; ++i) {
        const u128 t = u128{m4[std::size_t(i)]} * X + carry;
        prod[std::size_t(i)] = u64(t);
        carry = u64(t >> 64);
    }
    prod[5] = carry;
    const int power = 52 + 4 * mk;  // compare with 2^power
    int top = -1;
    for (int i = 5; i >= 0; --i) {
        if (prod[std::size_t(i)] != 0) {
            top = 64 * i + 63 - std::countl_zero(prod[std::size_t(i)]);
            break;
        }
    }
    return top < power;  // top == power means >= 2^power
}

}  // namespace

// The double nearest to xs^(-1/4), xs = X 2^-52 in [1, 16), from a candidate c off by at most
// one ulp: the root is above a midpoint m exactly when xs m^4 < 1. Midpoints of (1/2, 1] are
// M 2^-54 with odd M.
[[gnu::noinline]] double decideFourthRoot(double c, u64 X) noexcept {
    for (int step = 0; step < 3; ++step) {
        const u64 cb = toBits(c);
        const int ce = int(cb >> 52) - 1023;  // c in [2^ce, 2^(ce+1))
        const u64 cm = (cb & ((u64{1} << 52) - 1)) | (u64{1} << 52);
        // Midpoint above c: (2 cm + 1) 2^(ce - 53); below: (2 cm - 1) 2^(ce - 53), or at a power
        // of two (4 cm - 1) 2^(ce - 54).
        if (fourthPowerTimesBelowOne(2 * cm + 1, 53 - ce, X)) {
            c = fromBits(cb + 1);
            continue;
        }
        const bool at_power = cm == (u64{1} << 52);
        const bool down = at_power ? !fourthPowerTimesBelowOne(4 * cm - 1, 54 - ce, X)
                                   : !fourthPowerTimesBelowOne(2 * cm - 1, 53 - ce, X);
        if (!down) break;
        c = fromBits(cb - 1);
    }
    return c;
}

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

template <Trig F>
double trigRun(double x) noexcept {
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
    const DD b_split{row[bi + 4], row[bi + 5]};

    const DD z = twoSum(rh - double(j) * 0x1p-7, rl);
    const double z2 = z.hi * z.hi;
    const double w = z2 * (-0.5 + z2 * (0x1.5555555555555p-5 - z2 * 0x1.6c16c16c16c17p-10));
    const double s3 =
        z.hi * z2 *
        (-0x1.5555555555555p-3 + z2 * (0x1.1111111111111p-7 - z2 * 0x1.a01a01a01a01ap-13));
    // twoProd(b.hi, z.hi) with b's split from the table.
    const double p = b.hi * z.hi;
    const DD zs = split(z.hi);
    const double p_err =
        ((b_split.hi * zs.hi - p) + b_split.hi * zs.lo + b_split.lo * zs.hi) + b_split.lo * zs.lo;
    // |a.hi| >= |p| (C >= 0.7 > |S z| for the cosine; S >= sin(1/128) > |C z| for the sine with
    // j > 0, a.hi = 0 for j = 0), so fastTwoSum gives twoSum's pair.
    const DD head = fastTwoSum(a.hi, p);
    const double rest =
        head.lo + p_err + (b.hi * z.lo + b.lo * z.hi) + a.lo + (a.hi * w + b.hi * s3);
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
DD asinKernelTable(DD s) noexcept {
    const int i = int((s.hi * double(ASIN_GRID) + 0x1.8p52) - 0x1.8p52);
    const AsinRow& row = ASIN_ROWS[std::size_t(i)];
    // s.hi - c is exact (within a factor of 2 of each other for i > 0).
    const DD h = twoSum(s.hi - double(i) / ASIN_GRID, s.lo);
    const DD t1p = twoProd(row.d1.hi, h.hi);
    const DD t1 = fastTwoSum(t1p.hi, t1p.lo + (row.d1.hi * h.lo + row.d1.lo * h.hi));
    double q = row.q[ASIN_Q_TERMS - 1];
#pragma GCC unroll 16
    for (std::size_t k = ASIN_Q_TERMS - 1; k > 0; --k)
        q = row.q[k - 1] + h.hi * q;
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

Rounded acosFromAsin(DD as, bool middle, bool negative, double rel_err) noexcept {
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

double acos(double x) noexcept {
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
        const DD sq = twoProd(sh, sh);
        // One Newton step for sqrt: the correction (a - sh^2) / (2 sh), with a - sh^2 exact.
        const double sl = ((a - sq.hi) - sq.lo) / (2.0 * sh);
        s = fastTwoSum(sh, sl);
    }
    if (s.hi != 0.0) {
        // The table kernel (2^-63, tested with 2^-62).
        const Rounded table = acosFromAsin(asinKernelTable(s), middle, negative, 0x1p-62);
        if (table.decided) return table.value;
    }
    return acosRest(ax, a, s, middle, negative);
}

// ---------------------------------------------------------------------------------------------
// x^(-1/4).

[[gnu::noinline]] double invFourthRootSpecial(double x) noexcept {
    if (isNan(x)) return x;
    if (x == 0.0) return INF;
    if (toBits(x) >> 63 != 0) return NaN;
    return 0.0;  // +inf
}

double invFourthRoot(double x) noexcept {
    // +-0, negative numbers, +inf and NaN in one test (0 wraps round to the largest).
    if (toBits(x) - 1 >= 0x7FEFFFFFFFFFFFFF) return invFourthRootSpecial(x);

    // x = xs * 2^(4q), xs in [1, 16): the root is xs^(-1/4) * 2^-q with xs^(-1/4) in (1/2, 1].
    u64 bits = toBits(x);
    int adjust = 0;
    if ((bits >> 52) == 0) {
        bits = toBits(x * 0x1p64);  // subnormal: exact scaling into the normal range
        adjust = -64;
    }
    const int e = int(bits >> 52) - 1023 + adjust;
    const int j = ((e % 4) + 4) % 4;
    const int q = (e - j) / 4;
    const u64 mant = (bits & ((u64{1} << 52) - 1)) | (u64{1} << 52);
    const double xs = fromBits((bits & ((u64{1} << 52) - 1)) | (u64(1023 + j) << 52));

    // y0 = xs^(1/4) xs^(1/2) / xs: five roundings (the first square root's counts 3/2 times),
    // so y0 = y (1 + e) with |e| < 5.6 2^-53 < 2^-50.5. The division runs beside the roots.
    const double root2 = __builtin_sqrt(xs);
    const double y0 = __builtin_sqrt(root2) * (root2 * (1.0 / xs));
    // One Newton step for y^-4 = xs: y1 = y0 (1 + r/4) with r = 1 - xs y0^4 gives
    // y (1 - 2.5 e^2 - 2.5 e^3 - ...), off by less than 2^-99.6 (y <= 1).
    //
    // r exactly enough, in integers: with Y' = y0 2^63 (y0 in [1/4, 1 + 2^-50)) and
    // X' = xs 2^(63 - j), both below 2^64, xs y0^4 = X' Y'^4 2^(j - 315). P = Y'^2 is exact;
    // Qt = P^2 2^-128 and T = X' Qt 2^-64 truncated are short of the exact values by less than
    // 2 and 3, so T = X' Y'^4 2^-192 - [0, 3) and xs y0^4 = T 2^(j - 123). 1 is T = 2^(123 - j)
    // and |r| < 4.1 |e| < 2^-48.4, so T - 2^(123 - j), shifted down by 13 - j, fits a signed
    // 64-bit integer D whose low 64 bits are those of T >> (13 - j): r = -D 2^-110, off by
    // less than 2^-110 (the shift) + 3 2^-120 + 2^-53 |r| (D to double) < 2^-100.5.
    const u64 y0_bits = toBits(y0);
    const int y0_exponent = int(y0_bits >> 52) - 1023;  // -2, -1 or 0
    const u64 Y = ((y0_bits & ((u64{1} << 52) - 1)) | (u64{1} << 52)) << (y0_exponent + 11);
    const u128 P = u128{Y} * Y;
    const u64 P1 = u64(P >> 64);
    const u128 Qt = u128{P1} * P1 + ((u128{P1} * u64(P)) >> 63);
    const u64 Xp = mant << 11;
    const u128 T = u128{Xp} * u64(Qt >> 64) + ((u128{Xp} * u64(Qt)) >> 64);
    const auto D = static_cast<std::int64_t>(u64(T >> (13 - j)));
    // The correction y0 r / 4 (below 2^-50) rounded adds 2^-103; y1 = y0 + c exactly. In all
    // y1 is within 2^-99 of the root; the test allows 2^-95.
    const double correction = y0 * (double(D) * -0x1p-112);
    // The rounding test on y1 = hi + lo, already normalised (as roundingTest's).
    const double hi = y0 + correction;
    const double lo = correction - (hi - y0);
    const double scale = powerOfTwo(-q);
    if (absOf(lo) + 0x1p-95 < halfUlpMin(hi)) return hi * scale;

    return decideFourthRoot(hi, mant << j) * scale;
}

}  // namespace
}  // namespace detail::cr

double detail::crCosLinked(double x) noexcept {
    return cr::trigRun<cr::Trig::cos>(x);
}

double detail::crSinLinked(double x) noexcept {
    return cr::trigRun<cr::Trig::sin>(x);
}

double detail::nearestFourthRoot(double candidate, std::uint64_t X) noexcept {
    return cr::decideFourthRoot(candidate, X);
}

double crAcos(double x) noexcept {
    return detail::cr::acos(x);
}

double crInvFourthRoot(double x) noexcept {
    return detail::cr::invFourthRoot(x);
}

}  // namespace vyra_kernel
