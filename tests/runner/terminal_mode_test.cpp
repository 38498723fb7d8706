/*
 * Runs small registries through the runner and compares everything written to standard error, once
 * as for a terminal and once as for a plain stream. The checks cover passing, failing and
 * skipping, and their failures also print error traces. Line numbers and addresses in the output
 * are masked before the comparison, while the totals are checked from the returned counters. The
 * last test makes writing itself fail and expects the same exit status.
 */
#include "runner/terminal_mode.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <string>

#include "golden.hpp"
#include "runner/error_trace_recorder.hpp"
#include "runner/reporters/line_reporter.hpp"
#include "runner/run_check.hpp"
#include "stderr_capture.hpp"

namespace vyra_runner {
namespace {

Result passes() {
    return {};
}
Result failsApprox() {
    VYRA_TRY(expectApproxEqAbs(2.0, 3.0, 0.5));
    return {};
}
Result failsExpect() {
    VYRA_TRY(expect(false));
    return {};
}
Result skips() {
    return SkipCheck;
}

// The order matters: the positions appear in the expected texts as "2/4" and so on, and each
// failing check has its own trace below.
constexpr std::array<Check, 4> mixed_registry{{
    {"t.test.a", passes},
    {"t.test.b", failsApprox},
    {"t.test.c", skips},
    {"t.test.d", failsExpect},
}};

// The error return traces that follow the two failures of mixed_registry.
const std::string approx_trace = vyra_test::comparableColumns(
    "runner/expect.cpp:<line>:33: 0x<addr> in vyra_runner::expectApproxEqAbs(double, double, "
    "double)\n"
    "tests/runner/terminal_mode_test.cpp:<line>:5: 0x<addr> in "
    "vyra_runner::(anonymous namespace)::failsApprox()\n");
// The 5 is the column of VYRA_TRY after four spaces of indentation, so indenting that line
// differently changes the expected trace.
const std::string expect_trace = vyra_test::comparableColumns(
    "runner/expect.cpp:<line>:20: 0x<addr> in vyra_runner::expect(bool)\n"
    "tests/runner/terminal_mode_test.cpp:<line>:5: 0x<addr> in "
    "vyra_runner::(anonymous namespace)::failsExpect()\n");

// Real output first has its varying parts replaced by normalised(). The expected traces already
// spell out <line> and <addr>, so they go through comparableColumns alone, and both sides end in
// the same form.
std::string masked(const std::string& text) {
    return vyra_test::comparableColumns(vyra_test::normalised(text));
}

// The outcome lines of a run over `registry`, and its totals.
RunTotals runWithLines(std::span<const Check> registry, bool stderr_is_terminal) {
    // The reporter is told whether it writes to a terminal instead of finding out, so both layouts
    // can be tested with standard error redirected.
    LineReporter lines(stderr_is_terminal);
    return runChecks(registry, lines);
}

TEST(TerminalMode, TerminalShowsOnlySkippedAndFailedChecksOnWholeLines) {
    vyra_test::StderrCapture capture;
    const RunTotals counters = runWithLines(mixed_registry, /*stderr_is_terminal=*/true);
    // On a terminal the passing t.test.a leaves no line, though it still counts in the summary.
    // The message of t.test.b comes before its own line, because the name is written only once the
    // outcome is known to be a failure.
    EXPECT_EQ(masked(capture.finish()),
              std::string("actual 3e0, not within absolute tolerance 5e-1 of expected 2e0\n"
                          "2/4 t.test.b...FAIL (TestExpectedApproxEqAbs)\n") +
                  approx_trace + "3/4 t.test.c...SKIP\n" +
                  "4/4 t.test.d...FAIL (TestUnexpectedResult)\n" + expect_trace +
                  "1 passed; 1 skipped; 2 failed.\n");
    EXPECT_EQ(counters.passed, 1u);
    EXPECT_EQ(counters.skipped, 1u);
    EXPECT_EQ(counters.failed, 2u);
    EXPECT_EQ(counters.leaked, 0u);
}

TEST(TerminalMode, NonTerminalWritesEveryCheckAndEmptiesTheTraceAfterFailures) {
    vyra_test::StderrCapture capture;
    const RunTotals counters = runWithLines(mixed_registry, /*stderr_is_terminal=*/false);
    // Here the name is written before the check runs, so the assertion's message lands right
    // behind "2/4 t.test.b..." and FAIL starts a new line.
    EXPECT_EQ(masked(capture.finish()),
              std::string("1/4 t.test.a...OK\n"
                          "2/4 t.test.b...actual 3e0, not within absolute tolerance 5e-1 of "
                          "expected 2e0\n"
                          "FAIL (TestExpectedApproxEqAbs)\n") +
                  approx_trace + "3/4 t.test.c...SKIP\n" +
                  "4/4 t.test.d...FAIL (TestUnexpectedResult)\n" + expect_trace +
                  "1 passed; 1 skipped; 2 failed.\n");
    EXPECT_EQ(counters.failed, 2u);
    EXPECT_TRUE(errorTraceEntries().empty());
}

Result passesAfterIgnoringAFailure() {
    (void)expect(false);
    // The returned Result decides the outcome, so the check passes although expect(false) has put
    // an entry into the trace.
    return {};
}

// Each failure's trace holds its own locations only, even after a passing check that left a
// failed assertion's entry behind.
TEST(TerminalMode, AFailureTraceHoldsNothingOfAnEarlierPassingCheck) {
    // The ignoring check has to come first; its leftover entry would otherwise not be there when
    // t.test.d fails. If it survived, the trace of t.test.d would show a second expect() location.
    constexpr std::array<Check, 2> registry{{
        {"t.test.ignores", passesAfterIgnoringAFailure},
        {"t.test.d", failsExpect},
    }};
    vyra_test::StderrCapture capture;
    const RunTotals counters = runWithLines(registry, /*stderr_is_terminal=*/false);
    EXPECT_EQ(masked(capture.finish()),
              std::string("1/2 t.test.ignores...OK\n"
                          "2/2 t.test.d...FAIL (TestUnexpectedResult)\n") +
                  expect_trace + "1 passed; 0 skipped; 1 failed.\n");
    EXPECT_EQ(counters.passed, 1u);
}

TEST(TerminalMode, AFailedWriteChangesNothing) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads: every write fails with EPIPE
    struct sigaction ignore = {}, old = {};
    // By default SIGPIPE would kill the test process at the first write; ignored, it lets the
    // write return an error instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);

    // Both checks pass, so a status other than 0 could come only from the failed writes.
    const std::array<Check, 2> passing{{{"t.test.a", passes}, {"t.test.b", passes}}};
    const int status = runTerminalMode(passing, false);

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
    // Checked only after standard error and the signal action are back, so a failure here is
    // reported normally and later tests are not affected.
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vyra_runner
