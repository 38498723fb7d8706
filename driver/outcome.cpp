#include "driver/outcome.hpp"

#include <string>

namespace vyra_driver {

bool countsAsFailure(const CheckOutcome& outcome) {
    const bool ended_well =
        outcome.verdict == Verdict::passed || outcome.verdict == Verdict::skipped;
    return !ended_well || outcome.leaked || outcome.error_count != 0;
}

vyra_runner::RunTotals runTotals(const std::vector<CheckOutcome>& outcomes) {
    vyra_runner::RunTotals totals;
    totals.checks = outcomes.size();
    for (const CheckOutcome& o : outcomes) {
        switch (o.verdict) {
            case Verdict::passed:
                ++totals.passed;
                break;
            case Verdict::skipped:
                ++totals.skipped;
                break;
            case Verdict::crashed:
                ++totals.crashed;
                ++totals.failed;
                break;
            case Verdict::timed_out:
                ++totals.timed_out;
                ++totals.failed;
                break;
            case Verdict::failed:
            case Verdict::not_run:
                ++totals.failed;
                break;
        }
        if (o.leaked) ++totals.leaked;
        totals.errors_logged = vyra_runner::saturatingAdd(totals.errors_logged, o.error_count);
    }
    return totals;
}

std::string outcomeLine(const CheckOutcome& outcome, std::size_t total) {
    std::string line = std::to_string(outcome.index + 1) + "/" + std::to_string(total) + " " +
                       outcome.name + "...";
    switch (outcome.verdict) {
        case Verdict::passed:
            line += "OK";
            break;
        case Verdict::skipped:
            line += "SKIP";
            break;
        case Verdict::failed:
            // An older server does not say why.
            line += outcome.error_name.empty() ? "FAIL" : "FAIL (" + outcome.error_name + ")";
            break;
        case Verdict::crashed:
            line += "CRASH (the server " + outcome.ending + ")";
            break;
        case Verdict::timed_out:
            line += "TIMEOUT";
            break;
        case Verdict::not_run:
            line += "NOT RUN";
            break;
    }
    return line + "\n";
}

}  // namespace vyra_driver
