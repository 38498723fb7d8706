#pragma once

// The run-time bodies of HomVec4's floating-point members, each in one place. The library
// compiles them into its out-of-line copies (linked_bodies.cpp) with its own flags; a
// translation unit that cannot change their results (see fp_form.hpp) inlines them. The
// constant-evaluation bodies in homvec4.hpp do the same arithmetic in the same order.

#include <cmath>

#include "vyra_kernel/detail/fp_form.hpp"
#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel::detail::run {
inline namespace VYRA_FP_NS {

inline double norm(HomVec4 v) noexcept {
    // Not rescaled first: squares beyond the largest double overflow to infinity.
    return std::sqrt(((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w);
}

inline HomVec4 normalize(HomVec4 v) noexcept {
    const double n = norm(v);
    // A NaN norm fails this test and makes every component NaN.
    if (n < NORM_FLOOR) return HomVec4{0.0, 0.0, 0.0, 1.0};
    return HomVec4{v.x / n, v.y / n, v.z / n, v.w / n};
}

inline double dot(HomVec4 a, HomVec4 b) noexcept {
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

}  // namespace VYRA_FP_NS
}  // namespace vyra_kernel::detail::run
