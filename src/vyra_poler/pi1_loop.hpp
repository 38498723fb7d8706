#pragma once

#include <array>
#include <cstdint>
#include <numbers>

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/pgl4.hpp"

// The fixed step of EndogenousFlow::traversePi1: one loop around the generator of pi_1 is
// PI1_STEPS_PER_LOOP turns by PI1_STEP_ANGLE in the x-w plane, i.e. a half turn in all.
// Everything here is fixed when the program is built, so a traversal costs no cosine or sine.
namespace vyra_poler {

using vyra_kernel::PGL4;

// Steps per loop; a constant of the traversal of its own, not RENORM_EVERY.
inline constexpr std::uint32_t PI1_STEPS_PER_LOOP = 100;
// Step size: one loop spans PI1_STEPS_PER_LOOP * PI1_STEP_DT = 1.
inline constexpr double PI1_STEP_DT = 0.01;
inline constexpr double PI1_STEP_ANGLE = std::numbers::pi * PI1_STEP_DT;
// cos and sin of PI1_STEP_ANGLE, correctly rounded, computed while the program is built.
inline constexpr double PI1_STEP_COS = vyra_kernel::crCos(PI1_STEP_ANGLE);  // 0.9995065603657316
inline constexpr double PI1_STEP_SIN = vyra_kernel::crSin(PI1_STEP_ANGLE);  // 0.03141075907812829

// Rotation by PI1_STEP_ANGLE in the x-w plane.
inline constexpr PGL4 PI1_STEP_ROTATION = PGL4::fromRowMajor({{
    {PI1_STEP_COS, 0.0, 0.0, PI1_STEP_SIN},
    {0.0, 1.0, 0.0, 0.0},
    {0.0, 0.0, 1.0, 0.0},
    {-PI1_STEP_SIN, 0.0, 0.0, PI1_STEP_COS},
}});

}  // namespace vyra_poler
