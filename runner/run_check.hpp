#pragma once

// The one run loop: a check with its per-check services around it, and a pass over a registry.

#include <span>

#include "runner/check.hpp"
#include "runner/reporter.hpp"

namespace vyra_runner {

// Runs one check: empties the error return trace, gives the check a fresh leak-checking
// allocator and the log threshold "warn", runs the body, writes the error return trace after
// a failure and closes the allocator. Tells `reporter` of each step. An exception that leaves
// the body is the check's failure, UncaughtException, with a line that names its type (and
// what() for a std::exception).
CheckOutcome runOneCheck(const Check& check, const CheckInfo& info, Reporter& reporter);

// Runs every check in registry order and counts the outcomes. The logged-error count of the
// totals is the process-wide one.
RunTotals runChecks(std::span<const Check> registry, Reporter& reporter);
// The same over the checks at the registry indices `selected`, in that order; each keeps its
// registry number in the outcome lines.
RunTotals runChecks(std::span<const Check> registry, std::span<const std::size_t> selected,
                    Reporter& reporter);

}  // namespace vyra_runner
