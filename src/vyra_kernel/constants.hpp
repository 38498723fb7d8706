#pragma once

#include <cstdint>

namespace vyra_kernel {

// A node's configuration is rescaled to determinant +-1 every this many flow steps.
inline constexpr std::uint32_t RENORM_EVERY = 100;
// The planet's radius in kilometres.
inline constexpr double R_PLANET_KM = 5838.4;

}  // namespace vyra_kernel
