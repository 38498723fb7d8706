/*
 * Turns run events into outcome lines on standard error, either in two halves around the check's
 * body or, on a terminal, as one line afterwards.
 */
#include "runner/reporters/line_reporter.hpp"

#include "runner/output.hpp"

namespace vyra_runner {

void LineReporter::checkStarting(const CheckInfo& check) {
    if (terminal_) return;
    // No newline yet: checkBodyReturned finishes the line. The number temporaries live until the
    // call returns, so the views into them stay valid.
    writeStderr({decimal(check.index + 1), "/", decimal(check.count), " ", check.name, "..."});
}

void LineReporter::checkBodyReturned(const CheckInfo& check, const CheckResult& result) {
    const OutcomeWords words = outcomeWords(result.verdict, result.error);
    if (!terminal_) return writeStderr({words.parts[0], words.parts[1], words.parts[2], "\n"});
    // On a terminal a pass writes nothing; anything else its whole line.
    if (result.verdict == CheckEnding::passed) return;
    // The index is 0-based, so index 0 of 36 prints as "1/36".
    writeStderr({decimal(check.index + 1), "/", decimal(check.count), " ", check.name, "...",
                 words.parts[0], words.parts[1], words.parts[2], "\n"});
}

void LineReporter::runEnded(const RunTotals& totals) {
    writeStderr(summaryText(totals));
}

}  // namespace vyra_runner
