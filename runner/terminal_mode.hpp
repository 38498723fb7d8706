#pragma once

#include <cstddef>
#include <span>

#include "runner/check.hpp"

namespace vyra_runner {

// The whole terminal mode: runs the registry with the outcome lines (and on a terminal the
// progress display), writes the summary, returns the exit status.
int runTerminalMode(std::span<const Check> registry, bool stderr_is_terminal);
// The same over the checks at the registry indices `selected` only.
int runTerminalMode(std::span<const Check> registry, std::span<const std::size_t> selected,
                    bool stderr_is_terminal);

}  // namespace vyra_runner
