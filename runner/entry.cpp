#include "runner/entry.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/command_line.hpp"
#include "runner/panic.hpp"
#include "runner/server/server_loop.hpp"
#include "runner/server_mode.hpp"
#include "runner/services/terminal.hpp"
#include "runner/startup.hpp"
#include "runner/terminal_mode.hpp"

namespace vyra_runner {
namespace {

// The one place where the mode is chosen. `closed_streams` as keepStandardStreamsOpen gives it.
int runSelectedMode(const Options& options, std::span<const Check> registry,
                    unsigned closed_streams) {
    if (options.listen) {
        // Standard input and output carry the protocol: without them no request can be read
        // or reply written, which the protocol names its failure.
        if ((closed_streams & 0b011u) != 0) panic(vyra_server::protocol_failure_message);
        return runServerMode(registry);
    }
    return runTerminalMode(registry, drawsOnTerminal(STDERR_FILENO));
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
    const std::expected<Options, std::string_view> options = parseCommandLine(argc, argv, arena);
    if (!options) panic(options.error());
    refuseDuplicateNames(registry);
    return runSelectedMode(*options, registry, closed_streams);
}

}  // namespace vyra_runner
