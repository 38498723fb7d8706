#pragma once

#include <cstdint>
#include <span>

#include "runner/check.hpp"

namespace vyra_runner {

// The outcome counts of one pass over the registry.
struct RunCounters {
    std::uint64_t passed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::uint64_t leaked = 0;
};

// Runs every check in registry order, writing one outcome per check to standard error: on a
// non-terminal "i/N NAME..." before the check and "OK" / "SKIP" / "FAIL (ERROR)" after it; on a
// terminal only skipped and failed checks, each on one line.
RunCounters runChecks(std::span<const Check> registry, bool stderr_is_terminal);

// "All N tests passed." or "P passed; S skipped; F failed.", then the logged-error and leak
// lines when their counts are not zero.
void writeSummary(const RunCounters& counters, std::size_t check_count,
                  std::uint64_t logged_errors);

// 1 when a check failed or leaked or an error was logged, else 0. Skips do not count.
int exitStatus(const RunCounters& counters, std::uint64_t logged_errors);

// The whole terminal mode: runs the registry, writes the summary, returns the exit status.
int runTerminalMode(std::span<const Check> registry, bool stderr_is_terminal);

}  // namespace vyra_runner
