#pragma once

// The run-time bodies of PGL4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in pgl4.hpp do the same arithmetic in the same order.

#include <cstddef>

#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::detail::run {
inline namespace VYRA_FP_NS {

inline HomVec4 apply(const PGL4& m, HomVec4 v) noexcept {
    const double comps[4] = {v.x, v.y, v.z, v.w};
    double result[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t col = 0; col < 4; ++col) {
            // Every product is added, zero entries included, so NaN and -0 propagate.
            const double product = m.data[col * 4 + row] * comps[col];
            result[row] = result[row] + product;
        }
    }
    return HomVec4{result[0], result[1], result[2], result[3]};
}

inline PGL4 mul(const PGL4& a, const PGL4& b) noexcept {
    PGL4 result{};
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) {
                const double product = a.data[k * 4 + row] * b.data[col * 4 + k];
                sum = sum + product;
            }
            result.data[col * 4 + row] = sum;
        }
    }
    return result;
}

// Determinant of the 3x3 matrix left when row r and column c are deleted from m.
inline double minor(const PGL4& m, std::size_t r, std::size_t c) noexcept {
    double s[3][3] = {};
    std::size_t si = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == r) continue;
        std::size_t sj = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j == c) continue;
            s[si][sj] = m.data[j * 4 + i];
            ++sj;
        }
        ++si;
    }
    const double t0 = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]);
    const double t1 = s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]);
    const double t2 = s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    return (t0 - t1) + t2;
}

// Cofactor expansion along row 0, signs + - + -, combined left to right.
inline double det(const PGL4& m) noexcept {
    const double p0 = m.data[0] * minor(m, 0, 0);
    const double p1 = m.data[4] * minor(m, 0, 1);
    const double p2 = m.data[8] * minor(m, 0, 2);
    const double p3 = m.data[12] * minor(m, 0, 3);
    return ((p0 - p1) + p2) - p3;
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
