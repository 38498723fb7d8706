#pragma once

#include "runner/reporter.hpp"
#include "runner/services/progress_display.hpp"

namespace vyra_runner {

// The live progress display on a terminal: the root item "Test" with the number of checks,
// and the running check below it. Removed when the run ends, before the summary.
class ProgressReporter final : public Reporter {
public:
    ProgressReporter();
    ~ProgressReporter();

    void runStarting(std::size_t check_count) override;
    void checkStarting(const CheckInfo& check) override;
    void checkEnded(const CheckInfo& check, const CheckOutcome& outcome) override;
    void runEnded(const RunTotals& totals) override;

private:
    ProgressDisplay display_;
};

}  // namespace vyra_runner
