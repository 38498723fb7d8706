// The summary lines and the exit rule that the runner and the driver share.
#include "runner/run_summary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vyra_runner {
namespace {

struct SummaryCase {
    RunTotals totals;
    const char* text;
    int status;
};

// Fields: checks, passed, skipped, failed, leaked, errors_logged, crashed, timed_out, not_run.
TEST(RunSummary, LinesAndExitStatus) {
    const SummaryCase cases[] = {
        {{36, 36, 0, 0, 0, 0}, "All 36 tests passed.\n", 0},
        {{0, 0, 0, 0, 0, 0}, "All 0 tests passed.\n", 0},
        {{36, 35, 0, 1, 0, 0}, "35 passed; 0 skipped; 1 failed.\n", 1},
        {{36, 34, 2, 0, 0, 0}, "34 passed; 2 skipped; 0 failed.\n", 0},  // skips are no failure
        {{36, 36, 0, 0, 0, 3}, "All 36 tests passed.\n3 errors were logged.\n", 1},
        {{36, 36, 0, 0, 2, 0}, "All 36 tests passed.\n2 tests leaked memory.\n", 1},
        {{3, 1, 1, 1, 1, UINT64_MAX},
         "1 passed; 1 skipped; 1 failed.\n18446744073709551615 errors were logged.\n"
         "1 tests leaked memory.\n",
         1},
        {{2, 1, 1, 0, 0, 0}, "1 passed; 1 skipped; 0 failed.\n", 0},
        {{3, 0, 0, 3, 0, 0, 1, 1},
         "0 passed; 0 skipped; 3 failed.\n1 tests crashed.\n1 tests timed out.\n",
         1},
        // --fail-fast: the checks it never started are neither passed nor failed.
        {{5, 1, 0, 1, 0, 0, 0, 0, 3}, "1 passed; 0 skipped; 1 failed.\n3 tests were not run.\n", 1},
        {{1, 0, 0, 0, 0, 0, 0, 0, 1}, "0 passed; 0 skipped; 0 failed.\n1 tests were not run.\n", 1},
        {{2, 2, 0, 0, 1, 3},
         "All 2 tests passed.\n3 errors were logged.\n1 tests leaked memory.\n",
         1},
        {{2, 2, 0, 0, 0, UINT64_MAX},
         "All 2 tests passed.\n18446744073709551615 errors were logged.\n",
         1},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(summaryText(c.totals).view()), c.text);
        EXPECT_EQ(exitStatus(c.totals), c.status);
    }
}

TEST(RunSummary, CountsEachEndingWhereItBelongs) {
    RunTotals totals;
    countCheck(totals, CheckEnding::passed, false, 0);
    countCheck(totals, CheckEnding::skipped, true, 2);
    countCheck(totals, CheckEnding::failed, false, 0);
    countCheck(totals, CheckEnding::crashed, false, UINT64_MAX);
    countCheck(totals, CheckEnding::timed_out, true, 1);
    countCheck(totals, CheckEnding::not_run, false, 0);
    // Fields: checks, passed, skipped, failed, leaked, errors_logged, crashed, timed_out, not_run.
    EXPECT_EQ(totals, (RunTotals{0, 1, 1, 3, 2, UINT64_MAX, 1, 1, 1}));
}

TEST(RunSummary, CountsAddUpWithoutWrapping) {
    EXPECT_EQ(saturatingAdd(1, 2), 3u);
    EXPECT_EQ(saturatingAdd(UINT64_MAX, 5), UINT64_MAX);
    EXPECT_EQ(saturatingAdd(UINT64_MAX - 1, 1), UINT64_MAX);
    EXPECT_EQ(saturatingAdd(5, UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace vyra_runner
