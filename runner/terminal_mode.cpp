/*
 * Runs the selected checks under the reporters that suit standard error and turns the outcome into
 * an exit status; the shorter overload just selects everything.
 */
#include "runner/terminal_mode.hpp"

#include <numeric>
#include <vector>

#include "runner/reporters/line_reporter.hpp"
#include "runner/reporters/progress_reporter.hpp"
#include "runner/run_check.hpp"

namespace vyra_runner {

int runTerminalMode(std::span<const Check> registry, bool stderr_is_terminal) {
    // The indices run from 0, so three checks give 0, 1, 2 and keep registry order.
    std::vector<std::size_t> all(registry.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    return runTerminalMode(registry, all, stderr_is_terminal);
}

int runTerminalMode(std::span<const Check> registry, std::span<const std::size_t> selected,
                    bool stderr_is_terminal) {
    LineReporter lines(stderr_is_terminal);
    if (!stderr_is_terminal) return exitStatus(runChecks(registry, selected, lines));
    // The display goes first, so that it is removed before the summary is written.
    ProgressReporter display;
    // The list holds pointers to these locals, so both reporters must outlive the run.
    ReporterList both{&display, &lines};
    return exitStatus(runChecks(registry, selected, both));
}

}  // namespace vyra_runner
