#pragma once

#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel {

// a - a^T, no factor 1/2.
[[nodiscard]] PGL4 computeResonance(const PGL4& a) noexcept;
// I - jc^T X jc, X the 8-step Newton-Schulz inverse of jc jc^T + delta I (regularised twice).
[[nodiscard]] PGL4 computeProjector(const PGL4& jc, double delta) noexcept;
// x y + epsilon (x o y), the entrywise term always evaluated.
[[nodiscard]] PGL4 deformedTensorProduct(const PGL4& x, const PGL4& y, double epsilon) noexcept;

}  // namespace vyra_kernel
