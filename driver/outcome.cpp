#include "driver/outcome.hpp"

#include <limits>

namespace vyra_driver {

bool countsAsFailure(const CheckOutcome& outcome) {
    const bool ended_well =
        outcome.verdict == Verdict::passed || outcome.verdict == Verdict::skipped;
    return !ended_well || outcome.leaked || outcome.error_count != 0;
}

namespace {

struct Counts {
    std::uint64_t passed = 0, skipped = 0, failed = 0, crashed = 0, timed_out = 0, leaked = 0;
    std::uint64_t errors = 0;
};

Counts count(const std::vector<CheckOutcome>& outcomes) {
    Counts c;
    for (const CheckOutcome& o : outcomes) {
        switch (o.verdict) {
            case Verdict::passed:
                ++c.passed;
                break;
            case Verdict::skipped:
                ++c.skipped;
                break;
            case Verdict::crashed:
                ++c.crashed;
                ++c.failed;
                break;
            case Verdict::timed_out:
                ++c.timed_out;
                ++c.failed;
                break;
            case Verdict::failed:
            case Verdict::not_run:
                ++c.failed;
                break;
        }
        if (o.leaked) ++c.leaked;
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - c.errors;
        c.errors += o.error_count < room ? o.error_count : room;  // saturates like the runner
    }
    return c;
}

std::string n(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

std::string summaryText(const std::vector<CheckOutcome>& outcomes) {
    const Counts c = count(outcomes);
    std::string text;
    if (c.passed == outcomes.size())
        text += "All " + n(c.passed) + " tests passed.\n";
    else
        text +=
            n(c.passed) + " passed; " + n(c.skipped) + " skipped; " + n(c.failed) + " failed.\n";
    if (c.errors != 0) text += n(c.errors) + " errors were logged.\n";
    if (c.leaked != 0) text += n(c.leaked) + " tests leaked memory.\n";
    if (c.crashed != 0) text += n(c.crashed) + " tests crashed.\n";
    if (c.timed_out != 0) text += n(c.timed_out) + " tests timed out.\n";
    return text;
}

int exitStatus(const std::vector<CheckOutcome>& outcomes) {
    for (const CheckOutcome& o : outcomes)
        if (countsAsFailure(o)) return 1;
    return 0;
}

std::string outcomeLine(const CheckOutcome& outcome, std::size_t total) {
    std::string line = n(outcome.index + 1) + "/" + n(total) + " " + outcome.name + "...";
    switch (outcome.verdict) {
        case Verdict::passed:
            line += "OK";
            break;
        case Verdict::skipped:
            line += "SKIP";
            break;
        case Verdict::failed:
            line += "FAIL";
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
