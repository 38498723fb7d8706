#pragma once

#include <span>

#include "runner/check.hpp"

namespace vyra_runner {

// The 36 checks of the self-check executable, in the order in which they run.
std::span<const Check> checkRegistry();

}  // namespace vyra_runner
