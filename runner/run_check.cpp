#include "runner/run_check.hpp"

#include "runner/error_trace_recorder.hpp"
#include "runner/output.hpp"
#include "runner/services/leak_checking_allocator.hpp"
#include "runner/services/logging.hpp"

namespace vyra_runner {
namespace {

CheckResult classify(const Result& result) {
    if (result) return {Verdict::passed, {}};
    if (result.error() == SkipCheck) return {Verdict::skipped, {}};
    return {Verdict::failed, result.error().name};
}

CheckEnding endingOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            return CheckEnding::passed;
        case Verdict::skipped:
            return CheckEnding::skipped;
        case Verdict::failed:
            break;
    }
    return CheckEnding::failed;
}

}  // namespace

CheckOutcome runOneCheck(const Check& check, const CheckInfo& info, Reporter& reporter) {
    // A check that passed may still have dropped a failed assertion's result; what that left
    // in the trace belongs to no later failure.
    clearErrorTrace();
    allocator().reset();
    logger().setThreshold(LogLevel::warn);
    const std::uint64_t errors_before = logger().errorCount();
    reporter.checkStarting(info);

    CheckOutcome outcome;
    // Only the body's own global allocations are the check's; the runner's are not.
    allocator().setRecordingGlobalAllocations(true);
    const Result result = check.body();
    allocator().setRecordingGlobalAllocations(false);
    outcome.result = classify(result);
    reporter.checkBodyReturned(info, outcome.result);
    if (outcome.result.verdict == Verdict::failed) {
        writeErrorReturnTrace(errorTraceEntries(), errorTraceDropped(), stderrSink());
    }
    clearErrorTrace();

    // A leak is logged as an error, so the count is read only after the close.
    outcome.leaked = allocator().close();
    outcome.errors_logged = logger().errorCount() - errors_before;
    reporter.checkEnded(info, outcome);
    return outcome;
}

RunTotals runChecks(std::span<const Check> registry, Reporter& reporter) {
    RunTotals totals;
    totals.checks = registry.size();
    reporter.runStarting(registry.size());
    for (std::size_t index = 0; index < registry.size(); ++index) {
        const Check& check = registry[index];
        const CheckOutcome outcome =
            runOneCheck(check, {index, registry.size(), check.name}, reporter);
        countCheck(totals, endingOf(outcome.result.verdict), outcome.leaked, 0);
    }
    // Terminal mode counts every error logged in the process, during a check or not.
    totals.errors_logged = logger().errorCount();
    reporter.runEnded(totals);
    return totals;
}

}  // namespace vyra_runner
