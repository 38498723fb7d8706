#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vyra_kernel/detail/body_declarations.hpp"
#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel {

// A 4x4 matrix of doubles acting on column vectors from the left. No operation rescales or
// compares up to a factor: the sixteen numbers are used as they are.
//
// The entry-wise members, the product and the determinant are constexpr and defined here so
// that pglFromHomogeneous can test its argument while the program is built. At run time the
// floating-point ones run the bodies of detail/pgl4_bodies.hpp (see fp_form.hpp); the constant
// bodies here do the same arithmetic in the same order.
struct PGL4 {
    std::array<double, 16> data;  // column-major: entry (r, c) is data[c * 4 + r]

    [[nodiscard]] static constexpr PGL4 init(const std::array<double, 16>& data) noexcept;
    [[nodiscard]] static constexpr PGL4 identity() noexcept;
    [[nodiscard]] static constexpr PGL4 fromRowMajor(
        const std::array<std::array<double, 4>, 4>& m) noexcept;
    [[nodiscard]] constexpr double get(std::size_t row, std::size_t col) const noexcept;
    constexpr void set(std::size_t row, std::size_t col, double val) noexcept;
    VYRA_FP_FORM [[nodiscard]] constexpr HomVec4 apply(HomVec4 v) const noexcept;
    VYRA_FP_FORM [[nodiscard]] static constexpr PGL4 mul(const PGL4& a, const PGL4& b) noexcept;
    [[nodiscard]] constexpr PGL4 transpose() const noexcept;
    VYRA_FP_FORM [[nodiscard]] constexpr double det() const noexcept;
    [[nodiscard]] PGL4 normalizeDet() const noexcept;
    [[nodiscard]] PGL4 inverse(double delta, std::uint32_t max_iter) const noexcept;
};

// The translation and the scale only place their arguments, so they are constant-capable.
[[nodiscard]] constexpr PGL4 pglTranslate(double tx, double ty, double tz) noexcept;
[[nodiscard]] constexpr PGL4 pglScale(double sx, double sy, double sz) noexcept;
[[nodiscard]] PGL4 pglRotateZ(double angle) noexcept;
// Evaluated when the program is built; a singular argument is a compile error.
[[nodiscard]] consteval PGL4 pglFromHomogeneous(const std::array<std::array<double, 4>, 4>& m);

namespace detail {

// Row and column indices outside 0..3 are a caller's bug; stop rather than touch other memory.
constexpr std::size_t storageIndex(std::size_t row, std::size_t col) noexcept {
    if (row > 3 || col > 3) __builtin_trap();
    return col * 4 + row;
}

// Determinant of the 3x3 matrix left when row r and column c are deleted from m.
consteval double constantMinor(const PGL4& m, std::size_t r, std::size_t c) noexcept {
    double s[3][3] = {};
    std::size_t si = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == r) continue;
        std::size_t sj = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j == c) continue;
            s[si][sj] = m.get(i, j);
            ++sj;
        }
        ++si;
    }
    const double t0 = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]);
    const double t1 = s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]);
    const double t2 = s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    return (t0 - t1) + t2;
}

// Not constexpr on purpose: reaching it while the program is built stops the build, and the
// compiler's message names this function, which says why.
inline void pglFromHomogeneous_argument_is_singular_determinant_is_zero() {}

}  // namespace detail

constexpr PGL4 PGL4::init(const std::array<double, 16>& data) noexcept {
    return PGL4{data};
}

constexpr PGL4 PGL4::identity() noexcept {
    return PGL4{{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
}

constexpr PGL4 PGL4::fromRowMajor(const std::array<std::array<double, 4>, 4>& m) noexcept {
    PGL4 result{};
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            result.data[col * 4 + row] = m[row][col];
        }
    }
    return result;
}

constexpr double PGL4::get(std::size_t row, std::size_t col) const noexcept {
    return data[detail::storageIndex(row, col)];
}

constexpr void PGL4::set(std::size_t row, std::size_t col, double val) noexcept {
    data[detail::storageIndex(row, col)] = val;
}

constexpr HomVec4 PGL4::apply(HomVec4 v) const noexcept {
    if
        consteval {
            const double comps[4] = {v.x, v.y, v.z, v.w};
            double result[4] = {0.0, 0.0, 0.0, 0.0};
            for (std::size_t row = 0; row < 4; ++row) {
                for (std::size_t col = 0; col < 4; ++col) {
                    // Every product is added, zero entries included, so NaN and -0 propagate.
                    const double product = get(row, col) * comps[col];
                    result[row] = result[row] + product;
                }
            }
            return HomVec4{result[0], result[1], result[2], result[3]};
        }
    else {
        return VYRA_RUNTIME(apply)(*this, v);
    }
}

constexpr PGL4 PGL4::mul(const PGL4& a, const PGL4& b) noexcept {
    if
        consteval {
            PGL4 result{};
            for (std::size_t col = 0; col < 4; ++col) {
                for (std::size_t row = 0; row < 4; ++row) {
                    double sum = 0.0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        const double product = a.get(row, k) * b.get(k, col);
                        sum = sum + product;
                    }
                    result.set(row, col, sum);
                }
            }
            return result;
        }
    else {
        return VYRA_RUNTIME(mul)(a, b);
    }
}

// Written out rather than looped: GCC leaves the loop rolled at -O2. Moves only.
constexpr PGL4 PGL4::transpose() const noexcept {
    const std::array<double, 16>& d = data;
    return PGL4{{d[0], d[4], d[8], d[12], d[1], d[5], d[9], d[13], d[2], d[6], d[10], d[14], d[3],
                 d[7], d[11], d[15]}};
}

// Cofactor expansion along row 0, signs + - + -, combined left to right.
constexpr double PGL4::det() const noexcept {
    if
        consteval {
            const double p0 = get(0, 0) * detail::constantMinor(*this, 0, 0);
            const double p1 = get(0, 1) * detail::constantMinor(*this, 0, 1);
            const double p2 = get(0, 2) * detail::constantMinor(*this, 0, 2);
            const double p3 = get(0, 3) * detail::constantMinor(*this, 0, 3);
            return ((p0 - p1) + p2) - p3;
        }
    else {
        return VYRA_RUNTIME(det)(*this);
    }
}

constexpr PGL4 pglTranslate(double tx, double ty, double tz) noexcept {
    return PGL4::init(
        {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, tx, ty, tz, 1.0});
}

constexpr PGL4 pglScale(double sx, double sy, double sz) noexcept {
    return PGL4::init(
        {sx, 0.0, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 0.0, sz, 0.0, 0.0, 0.0, 0.0, 1.0});
}

// Singular means a determinant of exactly zero (or NaN, which cannot be shown to be non-zero).
// No threshold: the test is exact cofactor arithmetic in double, so a matrix with small
// integer entries and two equal rows is caught, and any matrix with a non-zero determinant,
// however small, is accepted.
consteval PGL4 pglFromHomogeneous(const std::array<std::array<double, 4>, 4>& m) {
    const PGL4 result = PGL4::fromRowMajor(m);
    const double d = result.det();
    if (!(d < 0.0 || d > 0.0))
        detail::pglFromHomogeneous_argument_is_singular_determinant_is_zero();
    return result;
}

}  // namespace vyra_kernel

#if VYRA_FP_INLINE
#include "vyra_kernel/detail/pgl4_bodies.hpp"
#endif
