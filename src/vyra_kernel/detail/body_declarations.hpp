#pragma once

// The run-time bodies of the floating-point members of HomVec4 and PGL4, declared in their two
// forms: inline (defined in homvec4_bodies.hpp and pgl4_bodies.hpp) and the library's
// out-of-line copies (defined in linked_bodies.cpp). fp_form.hpp chooses which one a member
// calls.

#include <cstddef>

#include "vyra_kernel/detail/fp_form.hpp"

namespace vyra_kernel {

struct HomVec4;
struct PGL4;

namespace detail {

namespace run {
inline namespace VYRA_FP_NS {
inline double norm(HomVec4 v) noexcept;
inline HomVec4 normalize(HomVec4 v) noexcept;
inline double dot(HomVec4 a, HomVec4 b) noexcept;
inline HomVec4 apply(const PGL4& m, HomVec4 v) noexcept;
inline PGL4 mul(const PGL4& a, const PGL4& b) noexcept;
inline double det(const PGL4& m) noexcept;
}  // namespace VYRA_FP_NS
}  // namespace run

namespace linked {
double norm(HomVec4 v) noexcept;
HomVec4 normalize(HomVec4 v) noexcept;
double dot(HomVec4 a, HomVec4 b) noexcept;
HomVec4 apply(const PGL4& m, HomVec4 v) noexcept;
PGL4 mul(const PGL4& a, const PGL4& b) noexcept;
double det(const PGL4& m) noexcept;
}  // namespace linked

}  // namespace detail
}  // namespace vyra_kernel
