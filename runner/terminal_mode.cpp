#include "runner/terminal_mode.hpp"

#include "runner/check_services.hpp"
#include "runner/number_text.hpp"
#include "runner/output.hpp"
#include "runner/services/logging.hpp"

namespace vyra_runner {

RunCounters runChecks(std::span<const Check> registry, bool stderr_is_terminal) {
    RunCounters counters;
    const NumberText total = decimal(registry.size());
    startRunServices(registry.size(), stderr_is_terminal);
    for (std::size_t index = 0; index < registry.size(); ++index) {
        const Check& check = registry[index];
        const NumberText number = decimal(index + 1);
        beforeCheck(check);
        if (!stderr_is_terminal) writeStderr({number, "/", total, " ", check.name, "..."});

        const Result result = check.body();
        if (result) {
            ++counters.passed;
            if (!stderr_is_terminal) writeStderr("OK\n");
            afterPassedCheck();
        } else if (result.error() == SkipCheck) {
            ++counters.skipped;
            if (stderr_is_terminal) {
                writeStderr({number, "/", total, " ", check.name, "...SKIP\n"});
            } else {
                writeStderr("SKIP\n");
            }
            afterSkippedCheck();
        } else {
            ++counters.failed;
            const std::string_view error = result.error().name;
            if (stderr_is_terminal) {
                writeStderr({number, "/", total, " ", check.name, "...FAIL (", error, ")\n"});
            } else {
                writeStderr({"FAIL (", error, ")\n"});
            }
            afterFailedCheck();
        }
        if (closeCheck()) ++counters.leaked;
    }
    finishRunServices();
    return counters;
}

void writeSummary(const RunCounters& counters, std::size_t check_count,
                  std::uint64_t logged_errors) {
    if (counters.passed == check_count) {
        writeStderr({"All ", decimal(counters.passed), " tests passed.\n"});
    } else {
        writeStderr({decimal(counters.passed), " passed; ", decimal(counters.skipped), " skipped; ",
                     decimal(counters.failed), " failed.\n"});
    }
    if (logged_errors != 0) writeStderr({decimal(logged_errors), " errors were logged.\n"});
    if (counters.leaked != 0) {
        writeStderr({decimal(counters.leaked), " tests leaked memory.\n"});
    }
}

int exitStatus(const RunCounters& counters, std::uint64_t logged_errors) {
    return counters.failed != 0 || counters.leaked != 0 || logged_errors != 0 ? 1 : 0;
}

int runTerminalMode(std::span<const Check> registry, bool stderr_is_terminal) {
    const RunCounters counters = runChecks(registry, stderr_is_terminal);
    const std::uint64_t logged_errors = logger().errorCount();
    writeSummary(counters, registry.size(), logged_errors);
    return exitStatus(counters, logged_errors);
}

}  // namespace vyra_runner
