#pragma once

// Arguments next to the edges of the correctly rounded functions' fast paths, where a wrong
// bound, table row or branch would show first: for the MPFR tests of the build machine
// (correctly_rounded_test.cpp) and the table of cross builds (cross/correctly_rounded_table.cpp).

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vyra_test {

// The doubles nearest to k pi/2^d and their neighbours, for k of 1 to max_bits bits. pi/4 up to
// the largest doubles: a multiple of pi/4 is a multiple of pi/2, or halfway between two. pi/512
// below 2^20, the fast path's table: k pi/256 is a row (the argument left is tiny), an odd multiple
// of pi/512 halfway between two rows (the argument left is largest, and which row is taken is
// decided by a rounding).
inline std::vector<double> nearMultiplesOfPi(std::size_t per_exponent, std::uint64_t seed, int d,
                                             int max_bits) {
    std::mt19937_64 rng(seed);
    std::vector<double> out;
    mpfr_t step;
    mpfr_t k;
    mpfr_t product;
    mpfr_init2(step, 1200);
    mpfr_init2(k, 1100);
    mpfr_init2(product, 2300);
    mpfr_const_pi(step, MPFR_RNDN);
    mpfr_div_2ui(step, step, static_cast<unsigned long>(d), MPFR_RNDN);
    for (int bits = 1; bits <= max_bits; ++bits) {
        for (std::size_t i = 0; i < per_exponent; ++i) {
            // k with the given number of bits: 53 random leading bits, zeros after them.
            const std::uint64_t lead = (rng() >> 11) | (std::uint64_t{1} << 52);
            const int shift = bits - 53;
            if (shift >= 0) {
                mpfr_set_ui_2exp(k, 0, 0, MPFR_RNDN);
                mpfr_set_d(k, double(lead), MPFR_RNDN);
                mpfr_mul_2si(k, k, shift, MPFR_RNDN);
            } else {
                mpfr_set_ui(k, (unsigned long)(lead >> (-shift)), MPFR_RNDN);
            }
            mpfr_mul(product, k, step, MPFR_RNDN);
            const double x = mpfr_get_d(product, MPFR_RNDN);
            if (!std::isfinite(x)) continue;
            double below = x;
            double above = x;
            out.push_back(x);
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, std::numeric_limits<double>::infinity());
                out.push_back(below);
                if (std::isfinite(above)) out.push_back(above);
            }
        }
    }
    mpfr_clears(step, k, product, static_cast<mpfr_ptr>(nullptr));
    // The double closest to a multiple of pi/2 of all (6381956970095103 * 2^797), and the
    // largest double.
    out.push_back(std::ldexp(6381956970095103.0, 797));
    out.push_back(std::numeric_limits<double>::max());
    std::vector<double> both = out;
    for (const double x : out)
        both.push_back(-x);
    return both;
}

// acos's table rows are the grid points c = i/256 of s, the one nearest to s: s = |x| for
// |x| <= 1/2, s = sqrt((1 - |x|) / 2) above. The doubles at s = i/256 (a row's centre) and at
// s = (2i + 1)/512 (where the row changes), for both forms (x = s, and x = 1 - 2 s^2, exact
// either way), with `neighbours` doubles on each side and the negations: the branch at 1/2 and
// the ends at 0 and 1 among them.
inline std::vector<double> nearAcosCells(int neighbours) {
    std::vector<double> centres;
    for (int i = 0; i <= 256; ++i) {
        const double s = std::ldexp(double(i), -9);  // every centre and every edge of a row
        centres.push_back(s);
        centres.push_back(1.0 - 2.0 * s * s);
    }
    std::vector<double> out;
    for (const double x : centres) {
        out.push_back(x);
        double below = x;
        double above = x;
        for (int step = 0; step < neighbours; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 2.0);
            out.push_back(below);
            out.push_back(above);
        }
    }
    const std::size_t count = out.size();
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(-out[i]);
    return out;
}

}  // namespace vyra_test
