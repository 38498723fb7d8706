#pragma once

// cos, sin, acos and x^(-1/4), correctly rounded: each returns the double nearest to the exact
// value (ties to even; no double argument gives a tie). They use no function of the C library
// and no operation whose result depends on the processor or the compiler's flags, so they
// return the same bits everywhere; the library uses them wherever it needs these functions.
//
// Special values are those of the C library: a NaN argument gives NaN, cos and sin of an
// infinity give NaN, acos outside [-1, 1] gives NaN, sin(-0) is -0. The root of +-0 is +inf, of
// +inf +0, of a negative number NaN.
//
// crCos and crSin can be evaluated while the program is built (constexpr); at run time every
// call goes to the library's copy, compiled with the library's flags.
//
// The bodies are in correctly_rounded/: the shared arithmetic (arithmetic.hpp), the reduction
// modulo pi/2 (reduction.hpp), cos and sin (sin_cos.hpp and .cpp), acos (acos.cpp) and the root
// (inv_fourth_root.cpp).

#include "vyra_kernel/correctly_rounded/sin_cos.hpp"

namespace vyra_kernel {

namespace detail {
[[nodiscard]] double crCosLinked(double x) noexcept;
[[nodiscard]] double crSinLinked(double x) noexcept;
// The slow path of crInvFourthRoot, open to the tests: the double nearest to xs^(-1/4) for
// xs = X 2^-52 in [1, 16), from a candidate off by at most one ulp, decided by exact integer
// tests of the midpoints.
[[nodiscard]] double nearestFourthRoot(double candidate, std::uint64_t X) noexcept;
// results[j] = crAcos(x[j]) for j < 4, the four computed side by side (fsDistanceBatch).
void crAcos4(const double* x, double* results) noexcept;
}  // namespace detail

// cos x for every double x; the reduction modulo pi/2 is exact even for the largest doubles.
[[nodiscard]] constexpr double crCos(double x) noexcept {
    if
        consteval {
            return detail::cr::trig<detail::cr::Trig::cos>(x, detail::cr::TaylorKernel{});
        }
    else {
        return detail::crCosLinked(x);
    }
}

// sin x for every double x.
[[nodiscard]] constexpr double crSin(double x) noexcept {
    if
        consteval {
            return detail::cr::trig<detail::cr::Trig::sin>(x, detail::cr::TaylorKernel{});
        }
    else {
        return detail::crSinLinked(x);
    }
}

// acos x in [0, pi] for x in [-1, 1].
[[nodiscard]] double crAcos(double x) noexcept;

// x^(-1/4) for x >= 0: the reciprocal of the fourth root, what pow(x, -0.25) is.
[[nodiscard]] double crInvFourthRoot(double x) noexcept;

}  // namespace vyra_kernel
