#pragma once

// Every literal constant of src/vyra_kernel/correctly_rounded/, recomputed with MPFR: the bits
// of 2/pi, pi/2 and pi in fixed point and as double-doubles, the pieces of pi/2 for the moderate
// reduction, and the Taylor coefficients of sin, cos and asin. The generator
// (generate_constants.cpp) writes the checked-in constants.hpp from this list, and the tests
// compare both the file and the compiled values with it.

#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vyra_constants {

// One constant or table: its C++ type, name, the comment above it, and its values as bits
// (doubles as their bit patterns, limbs as themselves), printed per_line to a line.
struct Constant {
    const char* comment;
    const char* declaration;  // e.g. "std::array<u64, 26> TWO_OVER_PI"
    enum class Kind { limbs, doubles, double_doubles } kind;
    std::vector<std::uint64_t> bits;
    int per_line;
};

// Precision of every intermediate value: far beyond the 26 limbs of 2/pi.
inline constexpr mpfr_prec_t PREC = 4000;

class Big {
public:
    Big() { mpfr_init2(v_, PREC); }
    ~Big() { mpfr_clear(v_); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

inline std::uint64_t doubleBits(double x) {
    std::uint64_t b = 0;
    static_assert(sizeof b == sizeof x);
    __builtin_memcpy(&b, &x, sizeof b);
    return b;
}

// v as hi + lo: hi = v rounded to nearest, lo = v - hi rounded to nearest.
inline void appendDoubleDouble(mpfr_ptr v, std::vector<std::uint64_t>& out) {
    Big rest;
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(rest.get(), v, hi, MPFR_RNDN);
    out.push_back(doubleBits(hi));
    out.push_back(doubleBits(mpfr_get_d(rest.get(), MPFR_RNDN)));
}

// The 64-bit chunks of the fraction of v >= 0, most significant first (truncated).
inline std::vector<std::uint64_t> fractionChunks(mpfr_ptr v, int count) {
    Big f;
    Big whole;
    mpfr_frac(f.get(), v, MPFR_RNDN);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < count; ++i) {
        mpfr_mul_2ui(f.get(), f.get(), 64, MPFR_RNDN);
        mpfr_floor(whole.get(), f.get());
        out.push_back(std::uint64_t(mpfr_get_ui(whole.get(), MPFR_RNDZ)));
        mpfr_sub(f.get(), f.get(), whole.get(), MPFR_RNDN);
    }
    return out;
}

// v >= 0 in the library's fixed point: 5 limbs of fraction least significant first, then the
// integer part.
inline std::vector<std::uint64_t> fixedLimbs(mpfr_ptr v) {
    std::vector<std::uint64_t> frac = fractionChunks(v, 5);
    std::vector<std::uint64_t> out(frac.rbegin(), frac.rend());
    Big whole;
    mpfr_floor(whole.get(), v);
    out.push_back(std::uint64_t(mpfr_get_ui(whole.get(), MPFR_RNDZ)));
    return out;
}

// 1 / n! for n >= 0.
inline void inverseFactorial(mpfr_ptr out, unsigned n) {
    mpfr_fac_ui(out, n, MPFR_RNDN);
    mpfr_ui_div(out, 1, out, MPFR_RNDN);
}

// a_k = (2k)! / (4^k k!^2 (2k + 1)), the coefficient of s^(2k+1) in asin s.
inline void asinCoefficient(mpfr_ptr out, unsigned k) {
    Big t;
    mpfr_fac_ui(out, 2 * k, MPFR_RNDN);
    mpfr_fac_ui(t.get(), k, MPFR_RNDN);
    mpfr_sqr(t.get(), t.get(), MPFR_RNDN);
    mpfr_div(out, out, t.get(), MPFR_RNDN);
    mpfr_div_2ui(out, out, 2 * k, MPFR_RNDN);
    mpfr_div_ui(out, out, 2 * k + 1, MPFR_RNDN);
}

// The degrees: how many Taylor coefficients each kernel takes as double-doubles and as doubles.
inline constexpr unsigned SIN_COS_HEAD = 4;  // 1/3! .. 1/9!, 1/2! .. 1/8!
inline constexpr unsigned SIN_COS_TAIL = 8;  // 1/11! .. 1/25!, 1/10! .. 1/24!
inline constexpr unsigned ASIN_HEAD = 9;     // a_1 .. a_9
inline constexpr unsigned ASIN_TAIL = 30;    // a_10 .. a_39
inline constexpr int TWO_OVER_PI_CHUNKS = 26;
// Significant bits of the first three pieces of pi/2: their products with a quadrant count below
// 2^20 must be exact.
inline constexpr mpfr_prec_t PIO2_PIECE_BITS = 33;

inline std::vector<Constant> deriveConstants() {
    std::vector<Constant> out;
    Big pi;
    Big t;
    mpfr_const_pi(pi.get(), MPFR_RNDN);

    mpfr_ui_div(t.get(), 2, pi.get(), MPFR_RNDN);
    out.push_back({"2/pi, 64 bits a chunk, most significant first (truncated).",
                   "std::array<u64, 26> TWO_OVER_PI", Constant::Kind::limbs,
                   fractionChunks(t.get(), TWO_OVER_PI_CHUNKS), 4});
    out.push_back({"2/pi rounded to a double.",
                   "double TWO_OVER_PI_D",
                   Constant::Kind::doubles,
                   {doubleBits(mpfr_get_d(t.get(), MPFR_RNDN))},
                   1});

    mpfr_div_2ui(t.get(), pi.get(), 1, MPFR_RNDN);
    out.push_back({"pi/2 with FRAC_BITS fractional bits (truncated), least significant limb first.",
                   "Fixed PIO2_FIXED", Constant::Kind::limbs, fixedLimbs(t.get()), 4});
    out.push_back({"pi with FRAC_BITS fractional bits (truncated), least significant limb first.",
                   "Fixed PI_FIXED", Constant::Kind::limbs, fixedLimbs(pi.get()), 4});
    {
        std::vector<std::uint64_t> dd;
        appendDoubleDouble(t.get(), dd);
        out.push_back(
            {"pi/2 as a double-double.", "DD PIO2", Constant::Kind::double_doubles, dd, 1});
        dd.clear();
        appendDoubleDouble(pi.get(), dd);
        out.push_back({"pi as a double-double.", "DD PI", Constant::Kind::double_doubles, dd, 1});
    }

    // pi/2 = P1 + P2 + P3 + P4: the first three truncated to PIO2_PIECE_BITS bits each, the
    // fourth the rest rounded to a double.
    {
        const char* names[] = {"double PIO2_1", "double PIO2_2", "double PIO2_3", "double PIO2_4"};
        mpfr_t piece;
        for (int i = 0; i < 4; ++i) {
            mpfr_init2(piece, i < 3 ? PIO2_PIECE_BITS : 53);
            mpfr_set(piece, t.get(), i < 3 ? MPFR_RNDZ : MPFR_RNDN);
            const double d = mpfr_get_d(piece, MPFR_RNDN);
            mpfr_sub_d(t.get(), t.get(), d, MPFR_RNDN);
            mpfr_clear(piece);
            out.push_back({i == 0
                               ? "pi/2 = P1 + P2 + P3 + P4: 33 bits (truncated) thrice, then the "
                                 "rest rounded."
                               : nullptr,
                           names[i],
                           Constant::Kind::doubles,
                           {doubleBits(d)},
                           1});
        }
    }

    // Taylor coefficients of sin (1/3!, 1/5!, ...) and cos (1/2!, 1/4!, ...).
    for (const bool sine : {true, false}) {
        std::vector<std::uint64_t> head;
        std::vector<std::uint64_t> tail;
        for (unsigned k = 1; k <= SIN_COS_HEAD + SIN_COS_TAIL; ++k) {
            inverseFactorial(t.get(), sine ? 2 * k + 1 : 2 * k);
            if (k <= SIN_COS_HEAD) {
                appendDoubleDouble(t.get(), head);
            } else {
                tail.push_back(doubleBits(mpfr_get_d(t.get(), MPFR_RNDN)));
            }
        }
        out.push_back({sine ? "1/3!, 1/5!, 1/7!, 1/9! as double-doubles."
                            : "1/2!, 1/4!, 1/6!, 1/8! as double-doubles.",
                       sine ? "std::array<DD, 4> SIN_DD" : "std::array<DD, 4> COS_DD",
                       Constant::Kind::double_doubles, head, 1});
        out.push_back({sine ? "1/11! .. 1/25!, rounded." : "1/10! .. 1/24!, rounded.",
                       sine ? "std::array<double, 8> SIN_TAIL" : "std::array<double, 8> COS_TAIL",
                       Constant::Kind::doubles, tail, 4});
    }

    // Taylor coefficients of asin s = s + s u A(u), A(u) = sum_k a_k u^(k-1).
    {
        std::vector<std::uint64_t> head;
        std::vector<std::uint64_t> tail;
        for (unsigned k = 1; k <= ASIN_HEAD + ASIN_TAIL; ++k) {
            asinCoefficient(t.get(), k);
            if (k <= ASIN_HEAD) {
                appendDoubleDouble(t.get(), head);
            } else {
                tail.push_back(doubleBits(mpfr_get_d(t.get(), MPFR_RNDN)));
            }
        }
        out.push_back({"a_1 .. a_9 of asin, a_k = (2k)! / (4^k k!^2 (2k+1)), as double-doubles.",
                       "std::array<DD, 9> ASIN_DD", Constant::Kind::double_doubles, head, 1});
        out.push_back({"a_10 .. a_39, rounded.", "std::array<double, 30> ASIN_TAIL",
                       Constant::Kind::doubles, tail, 4});
    }
    return out;
}

// The table of cos and sin's fast path: sin(j pi/256) for j = 0 .. 511 as double-doubles (the
// whole circle, so that a multiple of pi/256 picks its row by its low nine bits and cos by an
// offset of 128), and pi/256 in three pieces for the reduction x - k pi/256 with |k| < 2^27: the
// first 26 bits (truncated) and the next bits down to 2^-58 (truncated), whose products with k
// are exact, then the rest rounded; and 256/pi rounded.
inline constexpr int SIN_PI256_ROWS = 512;

inline std::vector<Constant> deriveSinCosTable() {
    std::vector<Constant> out;
    Big pi;
    Big t;
    Big whole;
    mpfr_const_pi(pi.get(), MPFR_RNDN);

    mpfr_ui_div(t.get(), 256, pi.get(), MPFR_RNDN);
    out.push_back({"256/pi rounded to a double.",
                   "double INV_PI256",
                   Constant::Kind::doubles,
                   {doubleBits(mpfr_get_d(t.get(), MPFR_RNDN))},
                   1});

    mpfr_div_2ui(t.get(), pi.get(), 8, MPFR_RNDN);
    {
        mpfr_t first;
        mpfr_init2(first, 26);
        mpfr_set(first, t.get(), MPFR_RNDZ);
        const double p1 = mpfr_get_d(first, MPFR_RNDN);
        mpfr_clear(first);
        mpfr_sub_d(t.get(), t.get(), p1, MPFR_RNDN);
        mpfr_mul_2ui(whole.get(), t.get(), 58, MPFR_RNDN);
        mpfr_floor(whole.get(), whole.get());
        mpfr_div_2ui(whole.get(), whole.get(), 58, MPFR_RNDN);
        const double p2 = mpfr_get_d(whole.get(), MPFR_RNDN);
        mpfr_sub_d(t.get(), t.get(), p2, MPFR_RNDN);
        const double p3 = mpfr_get_d(t.get(), MPFR_RNDN);
        out.push_back(
            {"pi/256 = P1 + P2 + P3: 26 bits (truncated), the bits down to 2^-58 "
             "(truncated), the rest rounded.",
             "double PI256_1",
             Constant::Kind::doubles,
             {doubleBits(p1)},
             1});
        out.push_back({nullptr, "double PI256_2", Constant::Kind::doubles, {doubleBits(p2)}, 1});
        out.push_back({nullptr, "double PI256_3", Constant::Kind::doubles, {doubleBits(p3)}, 1});
    }

    // sin(j pi/256) from the first quadrant's m = 0 .. 128 by symmetry, so that the zeros and
    // ones are exact and the halves of the circle are exact negatives.
    std::vector<std::uint64_t> rows;
    for (int j = 0; j < SIN_PI256_ROWS; ++j) {
        const int half = j % 256;
        const int m = half <= 128 ? half : 256 - half;
        if (m == 0) {
            rows.push_back(doubleBits(0.0));
            rows.push_back(doubleBits(0.0));
            continue;
        }
        if (m == 128) {
            mpfr_set_ui(t.get(), 1, MPFR_RNDN);
        } else {
            mpfr_mul_ui(t.get(), pi.get(), unsigned(m), MPFR_RNDN);
            mpfr_div_2ui(t.get(), t.get(), 8, MPFR_RNDN);
            mpfr_sin(t.get(), t.get(), MPFR_RNDN);
        }
        if (j >= 256) mpfr_neg(t.get(), t.get(), MPFR_RNDN);
        appendDoubleDouble(t.get(), rows);
    }
    out.push_back({"sin(j pi/256), j = 0 .. 511, as double-doubles.",
                   "std::array<DD, 512> SIN_PI256", Constant::Kind::double_doubles, rows, 1});
    return out;
}

// The C++ literal of a double: hexadecimal, exact.
inline std::string doubleLiteral(std::uint64_t bits) {
    double x = 0;
    __builtin_memcpy(&x, &bits, sizeof x);
    if (x == 0.0) return (bits >> 63) != 0 ? "-0.0" : "0.0";
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

inline std::string limbLiteral(std::uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Element i of a constant as the C++ literal it must have.
inline std::string literal(const Constant& c, std::size_t i) {
    if (c.kind == Constant::Kind::limbs) return limbLiteral(c.bits[i]);
    return doubleLiteral(c.bits[i]);
}

}  // namespace vyra_constants
