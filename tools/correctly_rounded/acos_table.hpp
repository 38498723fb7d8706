#pragma once

// The table of crAcos's fast path, from MPFR: the arc sine and its Taylor coefficients at the
// grid points c = i / ACOS_GRID, 0 <= c <= 1/2. The generator (generate_constants.cpp --acos)
// writes src/vyra_kernel/correctly_rounded/acos_table.hpp from this list; the tests compare the
// file and the compiled values with it.
//
// acos x for |x| <= 1/2 is pi/2 - asin x; for |x| > 1/2 it is 2 asin s, or pi - 2 asin s for
// negative x, with s = sqrt((1 - |x|) / 2) <= 1/2. So every argument comes to
// B + F asin s, s in [0, 1/2], one of four forms (B, F) = (0, 2), (pi, -2), (pi/2, -1),
// (pi/2, 1). Near the grid point c, with h = s - c,
//   B + F asin s = (B + F asin c) + F (d1 h + h^2 (d2 + d3 h + ... )),
// d_k the Taylor coefficients of asin at c.

#include "constants.hpp"

namespace vyra_constants {

// The spacing of the grid (1/256: |h| <= 2^-9) and the number of coefficients d2 .. d7 kept
// in doubles; error_bounds.py derives the bound of the rounding test from both.
inline constexpr unsigned ACOS_GRID_BITS = 8;
inline constexpr unsigned ACOS_GRID = 1u << ACOS_GRID_BITS;
inline constexpr unsigned ACOS_Q_TERMS = 6;
inline constexpr unsigned ACOS_ROW_COUNT = ACOS_GRID / 2 + 1;
static_assert(ACOS_ROW_COUNT == 129 && ACOS_Q_TERMS == 6, "the declarations below name the sizes");

// d_1 .. d_count of asin at c (d[k - 1] = d_k), by the recurrence of g = asin' =
// (1 - x^2)^(-1/2): (1 - x^2) g' = x g gives, for g(c + h) = sum g_k h^k,
//   g_(k+1) = (2c (k + 1/2) g_k + k g_(k-1)) / ((k + 1) (1 - c^2)),  d_k = g_(k-1) / k.
inline void asinTaylorAt(mpfr_ptr c, unsigned count, std::vector<Big>& d) {
    Big one_minus;
    Big g_prev;
    Big g;
    Big g_next;
    Big t;
    mpfr_sqr(one_minus.get(), c, MPFR_RNDN);
    mpfr_ui_sub(one_minus.get(), 1, one_minus.get(), MPFR_RNDN);
    mpfr_rec_sqrt(g_prev.get(), one_minus.get(), MPFR_RNDN);  // g_0
    mpfr_mul(g.get(), c, g_prev.get(), MPFR_RNDN);            // g_1 = c g_0 / (1 - c^2)
    mpfr_div(g.get(), g.get(), one_minus.get(), MPFR_RNDN);
    mpfr_set(d[0].get(), g_prev.get(), MPFR_RNDN);
    for (unsigned k = 1; k < count; ++k) {
        mpfr_div_ui(d[k].get(), g.get(), k + 1, MPFR_RNDN);  // d_(k+1) = g_k / (k + 1)
        // g_(k+1) = (c (2k + 1) g_k + k g_(k-1)) / ((k + 1) (1 - c^2))
        mpfr_mul(g_next.get(), c, g.get(), MPFR_RNDN);
        mpfr_mul_ui(g_next.get(), g_next.get(), 2 * k + 1, MPFR_RNDN);
        mpfr_mul_ui(t.get(), g_prev.get(), k, MPFR_RNDN);
        mpfr_add(g_next.get(), g_next.get(), t.get(), MPFR_RNDN);
        mpfr_div_ui(g_next.get(), g_next.get(), k + 1, MPFR_RNDN);
        mpfr_div(g_next.get(), g_next.get(), one_minus.get(), MPFR_RNDN);
        mpfr_swap(g_prev.get(), g.get());
        mpfr_swap(g.get(), g_next.get());
    }
}

inline std::vector<Constant> deriveAcosTable() {
    std::vector<std::uint64_t> bases;
    std::vector<std::uint64_t> rows;
    Big pi;
    Big c;
    Big asin_c;
    Big t;
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    std::vector<Big> d(ACOS_Q_TERMS + 1);
    for (unsigned i = 0; i < ACOS_ROW_COUNT; ++i) {
        mpfr_set_ui(c.get(), i, MPFR_RNDN);
        mpfr_div_ui(c.get(), c.get(), ACOS_GRID, MPFR_RNDN);
        mpfr_asin(asin_c.get(), c.get(), MPFR_RNDN);
        // The four forms, in the order of the index 2 middle + negative.
        const struct {
            unsigned pi_halves;
            long factor;
        } forms[] = {{0, 2}, {2, -2}, {1, -1}, {1, 1}};
        for (const auto& form : forms) {
            mpfr_mul_si(t.get(), asin_c.get(), form.factor, MPFR_RNDN);
            Big b;
            mpfr_mul_ui(b.get(), pi.get(), form.pi_halves, MPFR_RNDN);
            mpfr_div_2ui(b.get(), b.get(), 1, MPFR_RNDN);
            mpfr_add(t.get(), t.get(), b.get(), MPFR_RNDN);
            appendDoubleDouble(t.get(), bases);
        }
        // d_k / 256^k: the kernel's variable is 256 h.
        asinTaylorAt(c.get(), ACOS_Q_TERMS + 1, d);
        for (unsigned k = 0; k <= ACOS_Q_TERMS; ++k)
            mpfr_div_2ui(d[k].get(), d[k].get(), ACOS_GRID_BITS * (k + 1), MPFR_RNDN);
        appendDoubleDouble(d[0].get(), rows);
        for (unsigned k = 1; k <= ACOS_Q_TERMS; ++k)
            rows.push_back(doubleBits(mpfr_get_d(d[k].get(), MPFR_RNDN)));
    }
    return {
        {"B + F asin(i/256) for i = 0 .. 128, a row's four forms (B, F) side by side: (0, 2), "
         "(pi, -2), (pi/2, -1), (pi/2, 1).",
         "std::array<DD, 516> ACOS_BASE", Constant::Kind::double_doubles, bases, 2},
        {"asin's Taylor coefficients at i/256 over 256^k, a row of eight for i = 0 .. 128: d1 / "
         "256 as a double-double, then d2 / 256^2 .. d7 / 256^7 rounded.",
         "std::array<double, 1032> ACOS_ROWS", Constant::Kind::doubles, rows, 5},
    };
}

}  // namespace vyra_constants
