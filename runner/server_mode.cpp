#include "runner/server_mode.hpp"

#include <unistd.h>

#include "runner/check_services.hpp"
#include "runner/output.hpp"
#include "runner/panic.hpp"
#include "runner/server/server_loop.hpp"
#include "runner/server/toolchain.hpp"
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

    // Runs the check with the per-check services of terminal mode but none of its lines: the
    // driver reports the outcome. The error count is per check here, so it starts from 0.
    vyra_server::RunReport run(std::size_t index) override {
        const Check& check = registry_[index];
        vyra_server::RunReport report;
        logger().resetErrorCount();
        beforeCheck(check);
        const Result result = check.body();
        if (result) {
            afterPassedCheck();
        } else if (result.error() == SkipCheck) {
            report.skipped = true;
            afterSkippedCheck();
        } else {
            report.failed = true;
            // Writes the error return trace; the driver shows it as the check's own output.
            afterFailedCheck();
        }
        // A leak is logged as an error, so the count is read only after the close.
        report.leaked = closeCheck();
        report.error_count = logger().errorCount();
        return report;
    }

private:
    std::span<const Check> registry_;
};

}  // namespace

int runServerMode(std::span<const Check> registry) {
    RegistryHooks hooks(registry);
    // No progress display: standard error belongs to the checks and the driver reads it.
    startRunServices(registry.size(), /*stderr_is_terminal=*/false);
    const int status = vyra_server::serve(STDIN_FILENO, STDOUT_FILENO, hooks);
    finishRunServices();
    return status;
}

}  // namespace vyra_runner
