/*
 * Turns the reports of a run's checks into what the driver counts and prints. countsAsFailure
 * holds the rule for what fails a run, and runTotals applies it to each report before counting.
 * The other functions build text from their arguments alone; nothing here writes output or keeps
 * state.
 */
#include "driver/outcome.hpp"

#include "driver/formatted.hpp"

#include <algorithm>
#include <string>

namespace vyra_driver {

// A check that was not run counts too, as its verdict is neither passed nor skipped.
bool countsAsFailure(const CheckReport& outcome) {
    const bool ended_well =
        outcome.verdict == CheckEnding::passed || outcome.verdict == CheckEnding::skipped;
    return !ended_well || outcome.leaked || outcome.error_count != 0;
}

vyra_runner::RunTotals runTotals(const std::vector<CheckReport>& outcomes) {
    vyra_runner::RunTotals totals;
    totals.checks = outcomes.size();
    // A check that passed or skipped but leaked or logged an error counts as failed, as the
    // JUnit report shows it, and still adds to the leaks and the errors.
    for (const CheckReport& o : outcomes) {
        const bool ended_well =
            o.verdict == CheckEnding::passed || o.verdict == CheckEnding::skipped;
        // Only a good ending is rewritten: passed with a leak becomes failed, while crashed with a
        // leak stays crashed.
        const CheckEnding counted =
            ended_well && countsAsFailure(o) ? CheckEnding::failed : o.verdict;
        vyra_runner::countCheck(totals, counted, o.leaked, o.error_count);
    }
    return totals;
}

std::string serverEndText(const ServerEnd& end) {
    std::string text = "Check server " + std::to_string(end.server) + " " + end.how;
    // Tested before end.last, because both later wordings name the check that replied.
    if (end.after.empty()) return text + " before it began a check";
    return text + (end.last ? " after its last check, " + end.after + ", replied"
                            : " between checks, after " + end.after + " replied");
}

std::string outcomeLine(const CheckReport& outcome, std::size_t total) {
    // A crash is explained by how the server ended, any other verdict by the error's name.
    const vyra_runner::OutcomeWords words = vyra_runner::outcomeWords(
        outcome.verdict,
        outcome.verdict == CheckEnding::crashed ? outcome.ending : outcome.error_name);
    // The index is 0-based: 2 of 36 prints as "3/36".
    std::string line = std::to_string(outcome.index + 1) + "/" + std::to_string(total) + " " +
                       outcome.name + "...";
    for (const std::string_view part : words.parts)
        line += part;
    return line + "\n";
}

std::string durationsText(const std::vector<CheckReport>& outcomes, std::size_t count) {
    if (count == 0) return {};
    // Pointers are sorted so that the reports, with their captured output, are not copied.
    std::vector<const CheckReport*> slowest;
    slowest.reserve(outcomes.size());
    for (const CheckReport& o : outcomes)
        slowest.push_back(&o);
    // Stable: of equal times, the one that ran first comes first.
    std::stable_sort(
        slowest.begin(), slowest.end(),
        [](const CheckReport* a, const CheckReport* b) { return a->seconds > b->seconds; });
    // Without the min, a count above the number of checks would add null pointers that the loop
    // dereferences.
    slowest.resize(std::min(count, slowest.size()));
    std::string text = "Slowest checks:\n";
    // 0.000042 s prints as 0.042 ms; the extra space after "s" keeps the names aligned.
    for (const CheckReport* o : slowest) {
        // Milliseconds where seconds would round to 0.000.
        text += o->seconds < 0.0005 ? formatted("%8.3f ms ", o->seconds * 1000)
                                    : formatted("%8.3f s  ", o->seconds);
        text += o->name + "\n";
    }
    return text;
}

}  // namespace vyra_driver
