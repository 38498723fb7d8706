#pragma once

// The run-time bodies of PGL4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in pgl4.hpp do the same arithmetic in the same order.

#include <cstddef>

#include "vyra_kernel/detail/fence.hpp"
#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/unroll.hpp"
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
    VYRA_UNROLL(4)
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
// a's columns come in loaded.
// result may not overlap b.
[[gnu::always_inline]] inline void mulLoaded(const V4 (&a)[4], const PGL4& b,
                                             PGL4& result) noexcept {
    const V4 a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    VYRA_UNROLL(4)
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
}

[[gnu::always_inline]] inline PGL4 mulColumns(const PGL4& a, const PGL4& b) noexcept {
    V4 columns[4];
    loadColumns(a, columns);
    PGL4 result;
    mulLoaded(columns, b, result);
    return result;
}

// On a processor with AVX2 the library's copy compiled for it does the same arithmetic in half
// the instructions; the call costs less than it saves.
// A translation unit compiled for AVX has that half itself, and inlines it.
// Both branches write into the one result, the returned object itself: a product returned by
// each branch would be copied where they meet.
inline PGL4 mul(const PGL4& a, const PGL4& b) noexcept {
    PGL4 result;
#if !defined(__AVX__)
    if (productsOnAvx2()) {
        mulAvx2(a, b, result);
        return result;
    }
#endif
    V4 columns[4];
    loadColumns(a, columns);
    mulLoaded(columns, b, result);
    return result;
}

// Cofactor expansion along row 0, signs + - + -, combined left to right, each minor(m, 0, c)
// as the scalar code forms it from rows 1 to 3. Every bracket of those minors is the 2x2
// determinant of rows 2 and 3 on two columns a < b, row2[a] row3[b] - row2[b] row3[a], with the
// same operands in the same order; there are six, and each is computed once. Scalar: two lanes
// at a time need more shuffles than they save multiplies (measured 1.45x slower).
inline double det(const PGL4& m) noexcept {
    const double* d = m.data.data();  // entry (r, c) is d[c * 4 + r]
    const auto times = [](double x, double y) {
        double p = x * y;
        fence(p);
        return p;
    };
    const auto k = [d, times](int a, int b) {
        return times(d[a * 4 + 2], d[b * 4 + 3]) - times(d[b * 4 + 2], d[a * 4 + 3]);
    };
    const double k01 = k(0, 1), k02 = k(0, 2), k03 = k(0, 3);
    const double k12 = k(1, 2), k13 = k(1, 3), k23 = k(2, 3);
    const double r0 = d[1], r1 = d[5], r2 = d[9], r3 = d[13];  // row 1
    const double minor0 = (times(r1, k23) - times(r2, k13)) + times(r3, k12);
    const double minor1 = (times(r0, k23) - times(r2, k03)) + times(r3, k02);
    const double minor2 = (times(r0, k13) - times(r1, k03)) + times(r3, k01);
    const double minor3 = (times(r0, k12) - times(r1, k02)) + times(r2, k01);
    return ((times(d[0], minor0) - times(d[4], minor1)) + times(d[8], minor2)) -
           times(d[12], minor3);
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
