#include "runner/terminal_mode.hpp"

#include "runner/reporters/line_reporter.hpp"
#include "runner/reporters/progress_reporter.hpp"
#include "runner/run_check.hpp"

namespace vyra_runner {

int runTerminalMode(std::span<const Check> registry, bool stderr_is_terminal) {
    LineReporter lines(stderr_is_terminal);
    if (!stderr_is_terminal) return exitStatus(runChecks(registry, lines));
    // The display goes first, so that it is removed before the summary is written.
    ProgressReporter display;
    ReporterList both{&display, &lines};
    return exitStatus(runChecks(registry, both));
}

}  // namespace vyra_runner
