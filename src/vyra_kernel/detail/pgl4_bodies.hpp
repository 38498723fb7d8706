#pragma once

// The run-time bodies of PGL4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in pgl4.hpp do the same arithmetic in the same order.

#include <cstddef>

#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::detail::run {
inline namespace VYRA_FP_NS {

// Column by column into all four rows at once: per row, the sum from zero over the columns in
// order, every product added (zero entries included, so NaN and -0 propagate).
[[gnu::always_inline]] inline HomVec4 apply(const PGL4& m, HomVec4 v) noexcept {
    V4 sum = V4{} + *in4(&m.data[0]) * v.x;
    sum = sum + *in4(&m.data[4]) * v.y;
    sum = sum + *in4(&m.data[8]) * v.z;
    sum = sum + *in4(&m.data[12]) * v.w;
    HomVec4 result;
    *out4(result) = sum;
    return result;
}

// Column c of a b is the sum from zero over k, in order, of column k of a times b(k, c): per
// entry exactly the scalar sum, four rows at a time.
[[gnu::always_inline]] inline PGL4 mulColumns(const PGL4& a, const PGL4& b) noexcept {
    const V4 a0 = *in4(&a.data[0]), a1 = *in4(&a.data[4]);
    const V4 a2 = *in4(&a.data[8]), a3 = *in4(&a.data[12]);
    PGL4 result;
#pragma GCC unroll 4
    for (std::size_t col = 0; col < 4; ++col) {
        const double* bc = &b.data[col * 4];
        V4 sum = V4{} + a0 * bc[0];
        sum = sum + a1 * bc[1];
        sum = sum + a2 * bc[2];
        sum = sum + a3 * bc[3];
        *out4(&result.data[col * 4]) = sum;
    }
    return result;
}

// On a processor with AVX2 the library's copy compiled for it does the same arithmetic in half
// the instructions; the call costs less than it saves.
inline PGL4 mul(const PGL4& a, const PGL4& b) noexcept {
    if (productsOnAvx2()) return mulAvx2(a, b);
    return mulColumns(a, b);
}

// Cofactor expansion along row 0, signs + - + -, combined left to right, each minor(m, 0, c)
// as the scalar code forms it from rows 1 to 3. Every bracket of those minors is the 2x2
// determinant of rows 2 and 3 on two columns a < b, row2[a] row3[b] - row2[b] row3[a], with the
// same operands in the same order; there are six, and each is computed once.
inline double det(const PGL4& m) noexcept {
    const double* d = m.data.data();  // entry (r, c) is d[c * 4 + r]
    const auto k = [d](int a, int b) {
        return d[a * 4 + 2] * d[b * 4 + 3] - d[b * 4 + 2] * d[a * 4 + 3];
    };
    const double k01 = k(0, 1), k02 = k(0, 2), k03 = k(0, 3);
    const double k12 = k(1, 2), k13 = k(1, 3), k23 = k(2, 3);
    const double r0 = d[1], r1 = d[5], r2 = d[9], r3 = d[13];  // row 1
    const double minor0 = (r1 * k23 - r2 * k13) + r3 * k12;
    const double minor1 = (r0 * k23 - r2 * k03) + r3 * k02;
    const double minor2 = (r0 * k13 - r1 * k03) + r3 * k01;
    const double minor3 = (r0 * k12 - r1 * k02) + r2 * k01;
    return ((d[0] * minor0 - d[4] * minor1) + d[8] * minor2) - d[12] * minor3;
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
