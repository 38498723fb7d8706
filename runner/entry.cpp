#include "runner/entry.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/command_line.hpp"
#include "runner/panic.hpp"
#include "runner/server_mode.hpp"
#include "runner/startup.hpp"
#include "runner/terminal_mode.hpp"

namespace vyra_runner {
namespace {

// The one place where the mode is chosen.
int runSelectedMode(const Options& options, std::span<const Check> registry) {
    if (options.listen) return runServerMode(registry);
    return runTerminalMode(registry, ::isatty(STDERR_FILENO) == 1);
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
    keepStandardStreamsOpen();
    raiseStackLimit();
    ignoreBrokenPipe();
    installRunnerServices();

    static ArgumentArena arena;  // the arguments live as long as the process
    const std::expected<Options, std::string_view> options = parseCommandLine(argc, argv, arena);
    if (!options) panic(options.error());
    refuseDuplicateNames(registry);
    return runSelectedMode(*options, registry);
}

}  // namespace vyra_runner
