#pragma once

// The run-time bodies of HomVec4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in homvec4.hpp do the same arithmetic in the same order.

#include <cmath>

#include "vyra_kernel/detail/fence.hpp"
#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel::detail::run {
inline namespace VYRA_FP_NS {

// The four products two at a time, then summed one by one in the order x, y, z, w.
inline double norm(HomVec4 v) noexcept {
    V2 xy = *in2(&v.x) * *in2(&v.x);
    V2 zw = *in2(&v.z) * *in2(&v.z);
    fence(xy);
    fence(zw);
    // Not rescaled first: squares beyond the largest double overflow to infinity.
    return std::sqrt(((xy[0] + xy[1]) + zw[0]) + zw[1]);
}

inline HomVec4 normalize(HomVec4 v) noexcept {
    const double n = norm(v);
    // A NaN norm fails this test and makes every component NaN.
    if (n < NORM_FLOOR) return HomVec4{0.0, 0.0, 0.0, 1.0};
    // Divisions by n, two at a time.
    const V2 xy = *in2(&v.x) / n;
    const V2 zw = *in2(&v.z) / n;
    return HomVec4{xy[0], xy[1], zw[0], zw[1]};
}

inline double dot(HomVec4 a, HomVec4 b) noexcept {
    V2 xy = *in2(&a.x) * *in2(&b.x);
    V2 zw = *in2(&a.z) * *in2(&b.z);
    fence(xy);
    fence(zw);
    return ((xy[0] + xy[1]) + zw[0]) + zw[1];
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
