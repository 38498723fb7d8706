#pragma once

#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel {

// Fubini-Study distance in radians, in [0, pi/2]; 0 when either vector is (nearly) zero.
[[nodiscard]] double fsDistance(HomVec4 a, HomVec4 b) noexcept;
// W = cos(s / (2 R)).
[[nodiscard]] double wFromDistance(double s_meters, double R_meters) noexcept;
// The arc length whose W is the given value; W is clamped into [-1, 1] first.
[[nodiscard]] double sFromW(double W, double R_meters) noexcept;
// Bit-level guess refined by three Newton steps: about 1/sqrt(x), 0 for x <= 0.
[[nodiscard]] double cordicInvSqrt(double x) noexcept;

}  // namespace vyra_kernel
