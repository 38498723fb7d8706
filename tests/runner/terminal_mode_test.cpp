#include "runner/terminal_mode.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <string>

#include "runner/error_trace.hpp"
#include "stderr_capture.hpp"
#include "trace_masking.hpp"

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
    return std::unexpected(SkipCheck);
}

constexpr std::array<Check, 4> kMixed{{
    {"t.test.a", passes},
    {"t.test.b", failsApprox},
    {"t.test.c", skips},
    {"t.test.d", failsExpect},
}};

// The error return traces that follow the two failures of kMixed.
constexpr const char* kApproxTrace =
    "runner/expect.cpp:<line>:33: 0x<addr> in vyra_runner::expectApproxEqAbs(double, double, "
    "double)\n"
    "tests/runner/terminal_mode_test.cpp:<line>:5: 0x<addr> in "
    "vyra_runner::(anonymous namespace)::failsApprox()\n";
constexpr const char* kExpectTrace =
    "runner/expect.cpp:<line>:20: 0x<addr> in vyra_runner::expect(bool)\n"
    "tests/runner/terminal_mode_test.cpp:<line>:5: 0x<addr> in "
    "vyra_runner::(anonymous namespace)::failsExpect()\n";

std::string masked(const std::string& text) {
    return vyra_test::maskTrace(text, VYRA_SOURCE_DIR);
}

TEST(TerminalMode, TerminalShowsOnlySkippedAndFailedChecksOnWholeLines) {
    vyra_test::StderrCapture capture;
    const RunCounters counters = runChecks(kMixed, /*stderr_is_terminal=*/true);
    EXPECT_EQ(masked(capture.finish()),
              std::string("actual 3e0, not within absolute tolerance 5e-1 of expected 2e0\n"
                          "2/4 t.test.b...FAIL (TestExpectedApproxEqAbs)\n") +
                  kApproxTrace + "3/4 t.test.c...SKIP\n" +
                  "4/4 t.test.d...FAIL (TestUnexpectedResult)\n" + kExpectTrace);
    EXPECT_EQ(counters.passed, 1u);
    EXPECT_EQ(counters.skipped, 1u);
    EXPECT_EQ(counters.failed, 2u);
    EXPECT_EQ(counters.leaked, 0u);
}

TEST(TerminalMode, NonTerminalWritesEveryCheckAndEmptiesTheTraceAfterFailures) {
    vyra_test::StderrCapture capture;
    const RunCounters counters = runChecks(kMixed, /*stderr_is_terminal=*/false);
    EXPECT_EQ(masked(capture.finish()),
              std::string("1/4 t.test.a...OK\n"
                          "2/4 t.test.b...actual 3e0, not within absolute tolerance 5e-1 of "
                          "expected 2e0\n"
                          "FAIL (TestExpectedApproxEqAbs)\n") +
                  kApproxTrace + "3/4 t.test.c...SKIP\n" +
                  "4/4 t.test.d...FAIL (TestUnexpectedResult)\n" + kExpectTrace);
    EXPECT_EQ(counters.failed, 2u);
    EXPECT_TRUE(errorTraceEntries().empty());
}

Result passesAfterIgnoringAFailure() {
    (void)expect(false);
    return {};
}

// Each failure's trace holds its own locations only, even after a passing check that left a
// failed assertion's entry behind.
TEST(TerminalMode, AFailureTraceHoldsNothingOfAnEarlierPassingCheck) {
    constexpr std::array<Check, 2> registry{{
        {"t.test.ignores", passesAfterIgnoringAFailure},
        {"t.test.d", failsExpect},
    }};
    vyra_test::StderrCapture capture;
    const RunCounters counters = runChecks(registry, /*stderr_is_terminal=*/false);
    EXPECT_EQ(masked(capture.finish()),
              std::string("1/2 t.test.ignores...OK\n"
                          "2/2 t.test.d...FAIL (TestUnexpectedResult)\n") +
                  kExpectTrace);
    EXPECT_EQ(counters.passed, 1u);
}

struct SummaryCase {
    RunCounters counters;
    std::size_t check_count;
    std::uint64_t logged_errors;
    const char* text;
    int status;
};

TEST(TerminalMode, SummaryAndExitStatus) {
    const SummaryCase cases[] = {
        {{36, 0, 0, 0}, 36, 0, "All 36 tests passed.\n", 0},
        {{0, 0, 0, 0}, 0, 0, "All 0 tests passed.\n", 0},
        {{35, 0, 1, 0}, 36, 0, "35 passed; 0 skipped; 1 failed.\n", 1},
        {{34, 2, 0, 0}, 36, 0, "34 passed; 2 skipped; 0 failed.\n", 0},  // skips are no failure
        {{36, 0, 0, 0}, 36, 3, "All 36 tests passed.\n3 errors were logged.\n", 1},
        {{36, 0, 0, 2}, 36, 0, "All 36 tests passed.\n2 tests leaked memory.\n", 1},
        {{1, 1, 1, 1},
         3,
         UINT64_MAX,
         "1 passed; 1 skipped; 1 failed.\n18446744073709551615 errors were logged.\n"
         "1 tests leaked memory.\n",
         1},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.text);
        vyra_test::StderrCapture capture;
        writeSummary(c.counters, c.check_count, c.logged_errors);
        EXPECT_EQ(capture.finish(), c.text);
        EXPECT_EQ(exitStatus(c.counters, c.logged_errors), c.status);
    }
}

TEST(TerminalMode, AFailedWriteChangesNothing) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads: every write fails with EPIPE
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);

    const std::array<Check, 2> passing{{{"t.test.a", passes}, {"t.test.b", passes}}};
    const int status = runTerminalMode(passing, false);

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vyra_runner
