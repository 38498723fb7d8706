#pragma once

#include <span>

#include "runner/check.hpp"

namespace vyra_runner {

// Serves the registry to a build driver: requests on standard input, replies on standard
// output. Writes nothing on standard error by itself; what a check writes still goes there.
// Returns the exit status (0 after an exit request or a clean end of input, 1 after an
// unsupported request); every other way out is a fatal stop.
int runServerMode(std::span<const Check> registry);

}  // namespace vyra_runner
