#include "runner/entry.hpp"

#include <unistd.h>

#include "runner/command_line.hpp"
#include "runner/panic.hpp"
#include "runner/server_mode.hpp"
#include "runner/services/terminal.hpp"
#include "runner/startup.hpp"
#include "runner/terminal_mode.hpp"

namespace vyra_runner {
namespace {

// The one place where the mode is chosen.
int runSelectedMode(const Options& options, std::span<const Check> registry) {
    if (options.listen) return runServerMode(registry);
    return runTerminalMode(registry, drawsOnTerminal(STDERR_FILENO));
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
    return runSelectedMode(*options, registry);
}

}  // namespace vyra_runner
