/*
 * Converts a check's outcome to a run-result message and writes it to the reply stream when the
 * check has ended.
 */
#include "runner/reporters/server_reply_reporter.hpp"

namespace vyra_runner {

vyra_protocol::RunResult runResultOf(const CheckInfo& check, const CheckOutcome& outcome) {
    const bool failed = outcome.result.verdict == CheckEnding::failed;
    // The error name is sent only for a failure; passed and skipped checks carry an empty one.
    return {.index = static_cast<std::uint32_t>(check.index),
            .failed = failed,
            .skipped = outcome.result.verdict == CheckEnding::skipped,
            .leaked = outcome.leaked,
            .error_count = outcome.errors_logged,
            .error = vyra_protocol::ErrorName(failed ? outcome.result.error : "")};
}

void ServerReplyReporter::checkEnded(const CheckInfo& check, const CheckOutcome& outcome) {
    // The write stands before `&& written_`, so later replies are still attempted after a failure
    // while the flag stays false.
    written_ = vyra_protocol::writeRunResult(replies_, runResultOf(check, outcome)) && written_;
}

}  // namespace vyra_runner
