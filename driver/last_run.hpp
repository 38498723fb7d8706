#pragma once

// The record of the last run of an executable's checks, which the driver keeps in a small text
// file: how each check ended and how long it took. --rerun-failed picks from it the checks that
// did not pass, and the scheduler starts the checks that took longest first.
//
// The file, one line each:
//   vyra_driver last run 1
//   executable <the executable's absolute path>
//   <passed|skipped|failed|not-run> <seconds> <full name, '\' and line feeds escaped>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/outcome.hpp"

namespace vyra_driver {

// A check as the record keeps it: passed, skipped, failed (a crash, a timeout, a leak or
// logged errors count as failing) or not run.
struct LastRunCheck {
    std::string name;
    CheckEnding ending = CheckEnding::not_run;
    double seconds = 0;
    friend bool operator==(const LastRunCheck&, const LastRunCheck&) = default;
};

struct LastRun {
    std::string executable;
    std::vector<LastRunCheck> checks;  // in registry order
    friend bool operator==(const LastRun&, const LastRun&) = default;
};

std::string lastRunText(const LastRun& run);

struct ParsedLastRun {
    std::optional<LastRun> run;
    std::string error;  // "line 3: ..." when run is empty
};
ParsedLastRun parseLastRun(std::string_view text);

// The record after a run: the checks that ran (in any round) as they ended this time, a check
// that failed in any round as failed; the checks that did not run as the record had them; the
// names the executable no longer lists dropped.
LastRun updatedLastRun(const LastRun& before, const std::string& executable,
                       const std::vector<std::string>& names,
                       const std::vector<CheckReport>& outcomes);

// Of `selected`, those that did not pass or skip in `last`, or that it does not know (new or
// renamed since), in the order given.
std::vector<std::size_t> notPassedLastTime(const std::vector<std::size_t>& selected,
                                           const std::vector<std::string>& names,
                                           const LastRun& last);

// Checks that took less than this keep their order among themselves: starting them in another
// order gains nothing, and their times are mostly noise.
inline constexpr double duration_quantum_seconds = 0.010;

// `selected` in the order to start them: checks the record does not know first (their time is
// unknown), then by decreasing recorded time in steps of duration_quantum_seconds; equal ones
// keep the order given.
std::vector<std::size_t> longestFirst(const std::vector<std::size_t>& selected,
                                      const std::vector<std::string>& names, const LastRun& last);

// The record's file when --record does not name one: beside the executable, "<path>.last-run".
std::string defaultRecordPath(const std::string& executable_path);

// Reads the record at `path` under a shared lock. Nothing and an empty error when there is no
// file; nothing and the reason when it cannot be read or parsed.
ParsedLastRun loadLastRun(const std::string& path);

// Rewrites the record at `path` under an exclusive lock, from what `update` makes of the record
// as it is then (another driver may have written it since this one read it: CTest runs one
// driver per check, several at once; a record that cannot be parsed counts as empty). Empty on
// success, else the reason.
std::string saveLastRun(const std::string& path,
                        const std::function<LastRun(const LastRun& before)>& update);

}  // namespace vyra_driver
