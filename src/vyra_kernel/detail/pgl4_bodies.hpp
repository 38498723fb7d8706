#pragma once

// The run-time bodies of PGL4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in pgl4.hpp do the same arithmetic in the same order.

#include <cstddef>

#include "vyra_kernel/detail/fence.hpp"
#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::detail::run {
inline namespace VYRA_FP_NS {

// Column by column into all four rows at once: per row, the sum from zero over the columns in
// order, every product added (zero entries included, so NaN and -0 propagate). The columns come
// in loaded, so a batch loads them once for all its points.
[[gnu::always_inline]] inline void applyColumns(const V4 (&c)[4], const HomVec4& v,
                                                HomVec4& result) noexcept {
    V4 p0 = c[0] * v.x;
    V4 p1 = c[1] * v.y;
    V4 p2 = c[2] * v.z;
    V4 p3 = c[3] * v.w;
    fence(p0);
    fence(p1);
    fence(p2);
    fence(p3);
    *out4(result) = (((V4{} + p0) + p1) + p2) + p3;
}

[[gnu::always_inline]] inline void loadColumns(const PGL4& m, V4 (&c)[4]) noexcept {
    for (std::size_t k = 0; k < 4; ++k)
        c[k] = *in4(&m.data[k * 4]);
}

[[gnu::always_inline]] inline HomVec4 apply(const PGL4& m, HomVec4 v) noexcept {
    V4 c[4];
    loadColumns(m, c);
    HomVec4 result;
    applyColumns(c, v, result);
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
        V4 p0 = a0 * bc[0];
        V4 p1 = a1 * bc[1];
        V4 p2 = a2 * bc[2];
        V4 p3 = a3 * bc[3];
        fence(p0);
        fence(p1);
        fence(p2);
        fence(p3);
        *out4(&result.data[col * 4]) = (((V4{} + p0) + p1) + p2) + p3;
    }
    return result;
}

// On a processor with AVX2 the library's copy compiled for it does the same arithmetic in half
// the instructions; the call costs less than it saves.
// A translation unit compiled for AVX has that half itself, and inlines it.
inline PGL4 mul(const PGL4& a, const PGL4& b) noexcept {
#if !defined(__AVX__)
    if (productsOnAvx2()) return mulAvx2(a, b);
#endif
    return mulColumns(a, b);
}

// Cofactor expansion along row 0, signs + - + -, combined left to right, each minor(m, 0, c)
// as the scalar code forms it from rows 1 to 3. Every bracket of those minors is the 2x2
// determinant of rows 2 and 3 on two columns a < b, row2[a] row3[b] - row2[b] row3[a], with the
// same operands in the same order; there are six, and each is computed once. Two lanes at a
// time: each lane does one scalar expression's operations in its order.
inline double det(const PGL4& m) noexcept {
    const double* d = m.data.data();                  // entry (r, c) is d[c * 4 + r]
    const V2 r2_01{d[2], d[6]}, r2_23{d[10], d[14]};  // row 2
    const V2 r3_01{d[3], d[7]}, r3_23{d[11], d[15]};  // row 3
    const V2 r2_02{d[2], d[10]}, r2_13{d[6], d[14]};
    const V2 r3_02{d[3], d[11]}, r3_13{d[7], d[15]};
    // (k01, k23), (k02, k13), (k03, k12).
    V2 a0 = r2_02 * r3_13, b0 = r2_13 * r3_02;
    V2 a1 = r2_01 * r3_23, b1 = r2_23 * r3_01;
    V2 a2 = r2_01 * __builtin_shufflevector(r3_23, r3_23, 1, 0);
    V2 b2 = __builtin_shufflevector(r2_23, r2_23, 1, 0) * r3_01;
    fence(a0), fence(b0), fence(a1), fence(b1), fence(a2), fence(b2);
    const V2 k01_23 = a0 - b0, k02_13 = a1 - b1, k03_12 = a2 - b2;
    const V2 k23 = __builtin_shufflevector(k01_23, k01_23, 1, 1);
    const V2 k01 = __builtin_shufflevector(k01_23, k01_23, 0, 0);
    // Row 1 as (r0, r1), (r2, r3).
    const V2 r01{d[1], d[5]}, r23{d[9], d[13]};
    const V2 r00 = __builtin_shufflevector(r01, r01, 0, 0);
    const V2 r11 = __builtin_shufflevector(r01, r01, 1, 1);
    const V2 r22 = __builtin_shufflevector(r23, r23, 0, 0);
    const V2 r33 = __builtin_shufflevector(r23, r23, 1, 1);
    // (minor0, minor1) = (r1 k23 - r2 k13) + r3 k12, (r0 k23 - r2 k03) + r3 k02.
    V2 p0 = __builtin_shufflevector(r01, r01, 1, 0) * k23;
    V2 q0 = r22 * __builtin_shufflevector(k02_13, k03_12, 1, 2);
    V2 s0 = r33 * __builtin_shufflevector(k03_12, k02_13, 1, 2);
    // (minor2, minor3) = (r0 k13 - r1 k03) + r3 k01, (r0 k12 - r1 k02) + r2 k01.
    V2 p1 = r00 * __builtin_shufflevector(k02_13, k03_12, 1, 3);
    V2 q1 = r11 * __builtin_shufflevector(k03_12, k02_13, 0, 2);
    V2 s1 = __builtin_shufflevector(r23, r23, 1, 0) * k01;
    fence(p0), fence(q0), fence(s0), fence(p1), fence(q1), fence(s1);
    const V2 minor01 = (p0 - q0) + s0;
    const V2 minor23 = (p1 - q1) + s1;
    // (d0 minor0, d4 minor1), (d8 minor2, d12 minor3), combined in order.
    V2 t01 = V2{d[0], d[4]} * minor01;
    V2 t23 = V2{d[8], d[12]} * minor23;
    fence(t01), fence(t23);
    return ((t01[0] - t01[1]) + t23[0]) - t23[1];
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
