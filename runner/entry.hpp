#pragma once

#include <span>

#include "runner/check.hpp"

namespace vyra_runner {

// The executable's entry: start-up (stack limit, broken-pipe signal), the command line, then
// the selected mode over `registry`. Returns the exit status; a refused command line, or two
// checks of one name in `registry`, is a fatal stop before any check runs.
int runMain(int argc, char** argv, std::span<const Check> registry);

}  // namespace vyra_runner
