#include "runner/run_check.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <numeric>
#include <typeinfo>
#include <vector>

#include "runner/error_trace_recorder.hpp"
#include "runner/output.hpp"
#include "runner/services/leak_checking_allocator.hpp"
#include "runner/services/logging.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

CheckResult classify(const Result& result) {
    if (result) return {CheckEnding::passed, {}};
    if (result.error() == SkipCheck) return {CheckEnding::skipped, {}};
    return {CheckEnding::failed, result.error().name};
}

// The readable name of the type of the exception being handled. type_info names the type by
// its mangled encoding without the "_Z" of a symbol ("St13runtime_error").
void appendCurrentExceptionType(TextBuffer& out) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        out.append("unknown type");
        return;
    }
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    out.append(status == 0 && readable != nullptr ? readable : type->name());
    std::free(readable);  // NOLINT(cppcoreguidelines-no-malloc): __cxa_demangle's malloc
}

// Runs the body; an exception that leaves it ends the check as a failure. Called inside a
// catch handler, so the exception is still there to name.
Result runBody(const Check& check) {
    try {
        return check.run();
    } catch (...) {
        char storage[512];
        TextBuffer head{storage};
        head.append("uncaught exception of type ");
        appendCurrentExceptionType(head);
        std::string_view what;
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a type without what() is named only
        }
        if (what.empty())
            writeStderr({head.view(), "\n"});
        else
            writeStderr({head.view(), ": ", what, "\n"});
        return UncaughtException;
    }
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
    const Result result = runBody(check);
    allocator().setRecordingGlobalAllocations(false);
    outcome.result = classify(result);
    reporter.checkBodyReturned(info, outcome.result);
    if (outcome.result.verdict == CheckEnding::failed) {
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
    std::vector<std::size_t> all(registry.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    return runChecks(registry, all, reporter);
}

RunTotals runChecks(std::span<const Check> registry, std::span<const std::size_t> selected,
                    Reporter& reporter) {
    RunTotals totals;
    totals.checks = selected.size();
    reporter.runStarting(selected.size());
    for (const std::size_t index : selected) {
        const Check& check = registry[index];
        const CheckOutcome outcome =
            runOneCheck(check, {index, registry.size(), check.name}, reporter);
        countCheck(totals, outcome.result.verdict, outcome.leaked, 0);
    }
    // Terminal mode counts every error logged in the process, during a check or not.
    totals.errors_logged = logger().errorCount();
    reporter.runEnded(totals);
    return totals;
}

}  // namespace vyra_runner
