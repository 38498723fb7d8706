#include "runner/entry.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/command_line.hpp"
#include "runner/name_filter.hpp"
#include "runner/output.hpp"
#include "runner/panic.hpp"
#include "runner/server/server_loop.hpp"
#include "runner/server_mode.hpp"
#include "runner/services/terminal.hpp"
#include "runner/startup.hpp"
#include "runner/terminal_mode.hpp"

namespace vyra_runner {
namespace {

// The exit status when the command line selects no check, or standard output cannot be
// written: the run could not be done, which is neither a pass nor a failing check.
constexpr int usage_status = 2;

// The registry indices that --filter selects (all without it), in registry order.
std::vector<std::size_t> selectedChecks(const Options& options, std::span<const Check> registry) {
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < registry.size(); ++i)
        if (!options.filter || filterMatches(*options.filter, registry[i].name))
            selected.push_back(i);
    return selected;
}

// --list: the selected names on standard output, one a line.
int listChecks(std::span<const Check> registry, std::span<const std::size_t> selected) {
    for (const std::size_t index : selected)
        if (!writeAllToFd(STDOUT_FILENO, registry[index].name) ||
            !writeAllToFd(STDOUT_FILENO, "\n"))
            return usage_status;
    return 0;
}

// The one place where the mode is chosen. `closed_streams` as keepStandardStreamsOpen gives it.
int runSelectedMode(const Options& options, std::span<const Check> registry,
                    unsigned closed_streams) {
    if (options.listen) {
        // Standard input and output carry the protocol: without them no request can be read
        // or reply written, which the protocol names its failure.
        if ((closed_streams & 0b011u) != 0) panic(vyra_server::protocol_failure_message);
        return runServerMode(registry);
    }
    const std::vector<std::size_t> selected = selectedChecks(options, registry);
    if (selected.empty() && options.filter) {
        writeStderr({"no check matches the filter \"", *options.filter, "\"\n"});
        return usage_status;
    }
    if (options.list) return listChecks(registry, selected);
    return runTerminalMode(registry, selected, drawsOnTerminal(STDERR_FILENO));
}

// Two checks of one name could not be told apart in the output, nor selected by name.
void refuseDuplicateNames(std::span<const Check> registry) {
    std::vector<std::string_view> names;
    names.reserve(registry.size());
    for (const Check& check : registry)
        names.push_back(check.name);
    std::ranges::sort(names);
    const auto twice = std::ranges::adjacent_find(names);
    if (twice == names.end()) return;
    const std::string message =
        "two checks are named \"" + std::string(*twice) + "\"; every check needs a name of its own";
    panic(message);
}

}  // namespace

int runMain(int argc, char** argv, std::span<const Check> registry) {
    const unsigned closed_streams = keepStandardStreamsOpen();
    raiseStackLimit();
    ignoreBrokenPipe();
    installRunnerServices();

    static ArgumentArena arena;  // the arguments live as long as the process
    const ParsedCommandLine options = parseCommandLine(argc, argv, arena);
    if (!options) panic(options.error());
    if (options->help) return writeAllToFd(STDOUT_FILENO, usageText()) ? 0 : usage_status;
    refuseDuplicateNames(registry);
    return runSelectedMode(*options, registry, closed_streams);
}

}  // namespace vyra_runner
