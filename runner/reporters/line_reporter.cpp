#include "runner/reporters/line_reporter.hpp"

#include "runner/output.hpp"

namespace vyra_runner {

void LineReporter::checkStarting(const CheckInfo& check) {
    if (terminal_) return;
    writeStderr({decimal(check.index + 1), "/", decimal(check.count), " ", check.name, "..."});
}

void LineReporter::checkBodyReturned(const CheckInfo& check, const CheckResult& result) {
    if (!terminal_) {
        switch (result.verdict) {
            case Verdict::passed:
                return writeStderr("OK\n");
            case Verdict::skipped:
                return writeStderr("SKIP\n");
            case Verdict::failed:
                return writeStderr({"FAIL (", result.error, ")\n"});
        }
        return;
    }
    const auto number = decimal(check.index + 1);
    const auto total = decimal(check.count);
    switch (result.verdict) {
        case Verdict::passed:
            return;
        case Verdict::skipped:
            return writeStderr({number, "/", total, " ", check.name, "...SKIP\n"});
        case Verdict::failed:
            return writeStderr(
                {number, "/", total, " ", check.name, "...FAIL (", result.error, ")\n"});
    }
}

void LineReporter::runEnded(const RunTotals& totals) {
    writeStderr(summaryText(totals));
}

}  // namespace vyra_runner
