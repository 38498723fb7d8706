#include "runner/server_mode.hpp"

#include <unistd.h>

#include "protocol/toolchain.hpp"
#include "runner/output.hpp"
#include "runner/panic.hpp"
#include "runner/reporters/server_reply_reporter.hpp"
#include "runner/run_check.hpp"
#include "runner/server/server_loop.hpp"
#include "runner/services/logging.hpp"

namespace vyra_runner {
namespace {

class RegistryHooks final : public vyra_server::ServerHooks {
public:
    explicit RegistryHooks(std::span<const Check> registry) : registry_(registry) {}

    std::size_t checkCount() override { return registry_.size(); }
    std::string_view checkName(std::size_t index) override { return registry_[index].name; }
    std::string_view toolchainVersion() override { return vyra_protocol::toolchainVersion(); }
    void writeError(std::string_view text) override { writeStderr(text); }
    [[noreturn]] void fatal(std::string_view message) override { panic(message); }

    // Runs the check as terminal mode does but with none of its lines: the driver reports the
    // outcome. The error count is per check here, so it starts from 0.
    bool run(std::size_t index, vyra_protocol::ByteSink& replies) override {
        const Check& check = registry_[index];
        logger().resetErrorCount();
        ServerReplyReporter reply(replies);
        (void)runOneCheck(check, {index, registry_.size(), check.name}, reply);
        return reply.written();
    }

private:
    std::span<const Check> registry_;
};

}  // namespace

int runServerMode(std::span<const Check> registry) {
    // No progress display: standard error belongs to the checks and the driver reads it.
    RegistryHooks hooks(registry);
    return vyra_server::serve(STDIN_FILENO, STDOUT_FILENO, hooks);
}

}  // namespace vyra_runner
