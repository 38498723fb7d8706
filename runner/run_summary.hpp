#pragma once

// The counts of a run, the summary lines drawn from them and the exit rule. The runner's
// terminal mode and the driver both end a run with these.

#include <cstdint>
#include <string_view>

#include "runner/services/text_buffer.hpp"

namespace vyra_runner {

struct RunTotals {
    std::uint64_t checks = 0;  // how many checks the run was over
    std::uint64_t passed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;  // crashed and timed-out checks count here too
    std::uint64_t leaked = 0;
    std::uint64_t errors_logged = 0;
    // Only a driver sees these: checks whose server crashed or ran out of time.
    std::uint64_t crashed = 0;
    std::uint64_t timed_out = 0;
    // Checks a driver never started (--fail-fast, no server left): neither passed nor failed.
    std::uint64_t not_run = 0;
    friend constexpr bool operator==(const RunTotals&, const RunTotals&) = default;
};

// Adds without wrapping: a count that would pass the largest value stays there.
constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// How one check ended: the runner's and the driver's one word for it. Only a driver sees the
// last four (`interrupted`: the check ran when the run was interrupted).
enum class CheckEnding { passed, skipped, failed, crashed, timed_out, not_run, interrupted };

// What follows "i/N name..." in the line of a check that ended so, in pieces: "OK", "SKIP",
// "FAIL (" detail ")" (a failure's error result; "FAIL" without one), "CRASH (the server "
// detail ")" (how the server ended), "TIMEOUT", "NOT RUN", "INTERRUPTED". The runner's terminal
// mode and the driver both write their lines with it.
struct OutcomeWords {
    std::string_view parts[3];
};
OutcomeWords outcomeWords(CheckEnding ending, std::string_view detail = {});

// Counts one check: a crashed or timed-out check counts as failed too; errors add up without
// wrapping.
void countCheck(RunTotals& totals, CheckEnding ending, bool leaked, std::uint64_t errors_logged);

// Five lines of at most three 20-digit numbers each fit.
using SummaryText = FixedText<512>;

// "All N tests passed." when every check passed, else "P passed; S skipped; F failed."; then
// "E errors were logged.", "L tests leaked memory.", "C tests crashed.", "T tests timed out." and
// "N tests were not run." for the counts that are not zero. Every line ends in a line feed.
SummaryText summaryText(const RunTotals& totals);

// 1 when a check failed (crashed, timed out), leaked or was not run, or an error was logged;
// else 0. Skips do not count.
int exitStatus(const RunTotals& totals);

}  // namespace vyra_runner
