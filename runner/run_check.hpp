#pragma once

// The one run loop: a check with its per-check services around it, and a pass over a registry.

#include <span>

#include "runner/check.hpp"
#include "runner/reporter.hpp"

namespace vyra_runner {

// Runs one check: empties the error return trace, gives the check a fresh leak-checking
// allocator and the log threshold "warn", runs the body, writes the error return trace after
// a failure and closes the allocator. Tells `reporter` of each step.
CheckOutcome runOneCheck(const Check& check, const CheckInfo& info, Reporter& reporter);

// Runs every check in registry order and counts the outcomes. The logged-error count of the
// totals is the process-wide one.
RunTotals runChecks(std::span<const Check> registry, Reporter& reporter);

}  // namespace vyra_runner
