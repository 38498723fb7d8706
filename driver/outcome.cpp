#include "driver/outcome.hpp"

#include "driver/formatted.hpp"

#include <algorithm>
#include <string>

namespace vyra_driver {

bool countsAsFailure(const CheckOutcome& outcome) {
    const bool ended_well =
        outcome.verdict == Verdict::passed || outcome.verdict == Verdict::skipped;
    return !ended_well || outcome.leaked || outcome.error_count != 0;
}

namespace {

// A check that was never run counts as failed.
vyra_runner::CheckEnding endingOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            return vyra_runner::CheckEnding::passed;
        case Verdict::skipped:
            return vyra_runner::CheckEnding::skipped;
        case Verdict::crashed:
            return vyra_runner::CheckEnding::crashed;
        case Verdict::timed_out:
            return vyra_runner::CheckEnding::timed_out;
        case Verdict::failed:
        case Verdict::not_run:
        case Verdict::interrupted:
            break;
    }
    return vyra_runner::CheckEnding::failed;
}

}  // namespace

vyra_runner::RunTotals runTotals(const std::vector<CheckOutcome>& outcomes) {
    vyra_runner::RunTotals totals;
    totals.checks = outcomes.size();
    // A check that passed or skipped but leaked or logged an error counts as failed, as the
    // JUnit report shows it, and still adds to the leaks and the errors.
    for (const CheckOutcome& o : outcomes) {
        const bool ended_well = o.verdict == Verdict::passed || o.verdict == Verdict::skipped;
        const Verdict counted = ended_well && countsAsFailure(o) ? Verdict::failed : o.verdict;
        vyra_runner::countCheck(totals, endingOf(counted), o.leaked, o.error_count);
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
        case Verdict::interrupted:
            line += "INTERRUPTED";
            break;
    }
    return line + "\n";
}

std::string durationsText(const std::vector<CheckOutcome>& outcomes, std::size_t count) {
    if (count == 0) return {};
    std::vector<const CheckOutcome*> slowest;
    slowest.reserve(outcomes.size());
    for (const CheckOutcome& o : outcomes)
        slowest.push_back(&o);
    // Stable: of equal times, the one that ran first comes first.
    std::stable_sort(
        slowest.begin(), slowest.end(),
        [](const CheckOutcome* a, const CheckOutcome* b) { return a->seconds > b->seconds; });
    slowest.resize(std::min(count, slowest.size()));
    std::string text = "Slowest checks:\n";
    for (const CheckOutcome* o : slowest) {
        // Milliseconds where seconds would round to 0.000.
        text += o->seconds < 0.0005 ? formatted("%8.3f ms ", o->seconds * 1000)
                                    : formatted("%8.3f s  ", o->seconds);
        text += o->name + "\n";
    }
    return text;
}

}  // namespace vyra_driver
