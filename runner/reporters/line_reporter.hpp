#pragma once

#include "runner/reporter.hpp"

namespace vyra_runner {

// The outcome lines and the summary on standard error. On a non-terminal every check gets
// "i/N NAME..." before it runs and "OK", "SKIP" or "FAIL (ERROR)" after it; on a terminal
// (where the progress display shows the running check) only skipped and failed checks get a
// line, written whole.
class LineReporter final : public Reporter {
public:
    explicit LineReporter(bool stderr_is_terminal) : terminal_(stderr_is_terminal) {}

    void checkStarting(const CheckInfo& check) override;
    void checkBodyReturned(const CheckInfo& check, const CheckResult& result) override;
    void runEnded(const RunTotals& totals) override;

private:
    bool terminal_;
};

}  // namespace vyra_runner
