#pragma once

// MPFR as the reference of the correctly rounded functions' tests: the correctly rounded value
// of a function at a double, and x^(-1/4), which MPFR has only as a power. For the build
// machine's programs (correctly_rounded_test.cpp, cross/correctly_rounded_table.cpp).

#include <mpfr.h>

namespace vyra_test {

// MPFR's exponent range set to that of doubles, for mpfr_subnormalize; before any mpfrValue.
inline void useDoubleRange() {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
}

// The correctly rounded value of f(x): a 53-bit target rounded to nearest, subnormals rounded
// as doubles are (mpfr_subnormalize).
template <class F>
double mpfrValue(const F& f, double x) {
    mpfr_t in;
    mpfr_t out;
    mpfr_init2(in, 53);
    mpfr_init2(out, 53);
    mpfr_set_d(in, x, MPFR_RNDN);
    const int inexact = f(out, in, MPFR_RNDN);
    mpfr_subnormalize(out, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(out, MPFR_RNDN);
    mpfr_clear(in);
    mpfr_clear(out);
    return result;
}

// pow(x, -1/4), except that every negative x (-inf too, where pow gives +0) has no root.
inline int mpfrInvFourthRoot(mpfr_t out, const mpfr_t in, mpfr_rnd_t rnd) {
    if (mpfr_sgn(in) < 0) {
        mpfr_set_nan(out);
        return 0;
    }
    mpfr_t exponent;
    mpfr_init2(exponent, 53);
    mpfr_set_d(exponent, -0.25, MPFR_RNDN);
    const int inexact = mpfr_pow(out, in, exponent, rnd);
    mpfr_clear(exponent);
    return inexact;
}

}  // namespace vyra_test
