/*
 * Tallies how checks ended and turns the tallies into summary text and an exit status. countCheck
 * adds one finished check to the totals, which summaryText and exitStatus then only read. It
 * leaves the number of checks alone, so the caller must set that itself. outcomeWords uses no
 * totals and words a single ending.
 */
#include "runner/run_summary.hpp"

namespace vyra_runner {

SummaryText summaryText(const RunTotals& totals) {
    SummaryText text;
    // One skipped or unstarted check is enough to switch to the counts: 5 checks with 4 passed and
    // 1 skipped give "4 passed; 1 skipped; 0 failed." An empty run compares 0 with 0 and reads
    // "All 0 tests passed."
    if (totals.passed == totals.checks) {
        text.append("All ").appendDecimal(totals.passed).append(" tests passed.\n");
    } else {
        text.appendDecimal(totals.passed)
            .append(" passed; ")
            .appendDecimal(totals.skipped)
            .append(" skipped; ")
            .appendDecimal(totals.failed)
            .append(" failed.\n");
    }
    const auto countLine = [&](std::uint64_t count, std::string_view words) {
        if (count != 0) text.appendDecimal(count).append(words);
    };
    countLine(totals.errors_logged, " errors were logged.\n");
    countLine(totals.leaked, " tests leaked memory.\n");
    countLine(totals.crashed, " tests crashed.\n");
    countLine(totals.timed_out, " tests timed out.\n");
    countLine(totals.not_run, " tests were not run.\n");
    return text;
}

// The pieces are views, so the text behind `detail` must outlive the result.
OutcomeWords outcomeWords(CheckEnding ending, std::string_view detail) {
    switch (ending) {
        case CheckEnding::passed:
            return {{"OK"}};
        case CheckEnding::skipped:
            return {{"SKIP"}};
        case CheckEnding::failed:
            // An older server does not say why.
            if (detail.empty()) return {{"FAIL"}};
            return {{"FAIL (", detail, ")"}};
        case CheckEnding::crashed:
            return {{"CRASH (the server ", detail, ")"}};
        case CheckEnding::timed_out:
            return {{"TIMEOUT"}};
        case CheckEnding::interrupted:
            return {{"INTERRUPTED"}};
        case CheckEnding::not_run:
            break;
    }
    return {{"NOT RUN"}};
}

void countCheck(RunTotals& totals, CheckEnding ending, bool leaked, std::uint64_t errors_logged) {
    switch (ending) {
        case CheckEnding::passed:
            ++totals.passed;
            break;
        case CheckEnding::skipped:
            ++totals.skipped;
            break;
        case CheckEnding::crashed:
            ++totals.crashed;
            ++totals.failed;
            break;
        case CheckEnding::timed_out:
            ++totals.timed_out;
            ++totals.failed;
            break;
        case CheckEnding::failed:
        case CheckEnding::interrupted:
            ++totals.failed;
            break;
        case CheckEnding::not_run:
            ++totals.not_run;
            break;
    }
    // Independent of the ending: a passed check that leaked raises both counts, so "All 3 tests
    // passed." can stand above a leak line.
    if (leaked) ++totals.leaked;
    totals.errors_logged = saturatingAdd(totals.errors_logged, errors_logged);
}

// Crashes and timeouts need no test of their own, because countCheck raises `failed` with each.
int exitStatus(const RunTotals& totals) {
    return totals.failed != 0 || totals.leaked != 0 || totals.errors_logged != 0 ||
                   totals.not_run != 0
               ? 1
               : 0;
}

}  // namespace vyra_runner
