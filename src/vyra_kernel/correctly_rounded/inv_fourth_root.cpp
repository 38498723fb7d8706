// crInvFourthRoot: a first value from two square roots, one Newton step with its residual in
// integers, and exact integer tests of the midpoints where the rounding is close.

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/correctly_rounded/fused.hpp"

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
// x^(-1/4).

[[gnu::noinline]] double invFourthRootSpecial(double x) noexcept {
    if (isNan(x)) return x;
    if (x == 0.0) return INF;
    if (toBits(x) >> 63 != 0) return NaN;
    return 0.0;  // +inf
}

// The rounding test's bound on y1 (tools/correctly_rounded/error_bounds.py): within 2^-99 of the
// root, allowed 2^-95.
constexpr double ROOT_ERR = 0x1p-95;

// A: Dekker or Fused (arithmetic.hpp), the form of the residual of the Newton step. Always
// inlined, so that the fused form's instructions are those of the function it is inlined into
// (fused.hpp).
template <class A>
[[gnu::always_inline]] inline double invFourthRoot(double x) noexcept {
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
    double quarter_r = 0.0;
    if constexpr (A::fused) {
        // r exactly enough from exact products: y0^2 = p2 + e2, p2^2 = p4 + e4, xs p4 = t + u
        // (each pair one product and one fused multiply-add), so
        //   r = (1 - t) - u - xs (e4 + 2 p2 e2) - xs e2^2.
        // 1 - t is exact (t within 2^-48 of 1); the subtraction of u and of the tail round by
        // 2^-53 of |r| + 2^-53 < 2^-48.3 each, 2^-101.3 each; the tail (below 2^-51.4) is off
        // by 2^-104.4 from its fused multiply-add and as much from the product by xs; xs e2^2,
        // left out, is below 2^-106. In all r is off by less than 2^-100.2.
        const DD p2 = A::twoProd(y0, y0);
        const DD p4 = A::twoProd(p2.hi, p2.hi);
        const DD t = A::twoProd(xs, p4.hi);
        const double tail = xs * A::mulAdd(2.0 * p2.hi, p2.lo, p4.lo);
        quarter_r = (((1.0 - t.hi) - t.lo) - tail) * 0.25;
    } else {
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
        quarter_r = double(D) * -0x1p-112;
    }
    // The correction y0 r / 4 (below 2^-50) rounded adds 2^-103; y1 = y0 + c exactly. In all
    // y1 is within 2^-99 of the root; the test allows 2^-95, far more than its own roundings
    // need (2^-53 of ROOT_ERR + |c|, below 2^-103).
    const double correction = y0 * quarter_r;
    const Rounded out = roundingTestEnds(DD{y0, correction}, ROOT_ERR);
    const double scale = powerOfTwo(-q);
    if (out.decided) return out.value * scale;

    return decideFourthRoot(out.value, mant << j) * scale;
}

#if VYRA_CR_HAS_FUSED
VYRA_CR_FUSED_COPY double invFourthRootFused(double x) noexcept {
    return invFourthRoot<Fused>(x);
}
#endif

}  // namespace
}  // namespace detail::cr

double detail::nearestFourthRoot(double candidate, std::uint64_t X) noexcept {
    return cr::decideFourthRoot(candidate, X);
}

double crInvFourthRoot(double x) noexcept {
#if VYRA_CR_HAS_FUSED
    if (detail::crFused()) return detail::cr::invFourthRootFused(x);
#endif
    return detail::cr::invFourthRoot<detail::cr::Dekker>(x);
}

}  // namespace vyra_kernel
