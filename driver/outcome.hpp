#pragma once

// What happened to each check of a run, and the totals that the runner's summary and exit
// rule (runner/run_summary.hpp) are drawn from.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/run_summary.hpp"

namespace vyra_driver {

// How a check ended: the runner's word for it.
using vyra_runner::CheckEnding;

// What the driver reports of one check of a run (the runner's CheckOutcome is what one server
// saw of it).
struct CheckReport {
    std::size_t index = 0;
    std::string name;
    CheckEnding verdict = CheckEnding::not_run;
    bool leaked = false;
    std::uint64_t error_count = 0;
    std::string error_name;     // a failure's error result, e.g. "TestUnexpectedResult"
    std::string server_stderr;  // what the server wrote while the check ran
    std::string ending;         // how a crashed server ended, e.g. "terminated by signal SIGSEGV"
                                // (for a check not run: why, when the run was stopped)
    std::string note;           // why the check was started a second time, if it was
    double seconds = 0;
    std::size_t round = 1;  // of --repeat or --until-fail, from 1
};

// A server that ended by itself where no check of it ran: after one check's reply and before it
// began the next one sent, or after its last check (as it exited when told to). No check is
// charged with it (the one that replied keeps its verdict), yet something a check left behind (a
// thread, a child, an atexit handler) ended it, so it counts against the run.
struct ServerEnd {
    std::uint64_t server = 0;  // its number among the servers the round started, from 1
    std::string how{};         // "terminated by signal SIGSEGV", "exited with status 3"
    std::string after{};       // the full name of the check that replied last, if one did
    bool last = false;         // it had no check left: it was told to exit
    std::size_t round = 1;
};

// "Check server 2 terminated by signal SIGSEGV between checks, after NAME replied", or "... after
// its last check, NAME, replied": one line, without its end.
std::string serverEndText(const ServerEnd& end);

// True when the check counts against the run: it did not pass or skip, or it leaked or logged
// an error.
bool countsAsFailure(const CheckReport& outcome);

// The counts of the run: a check that crashed or timed out counts as failed and on its own, one
// that was interrupted, leaked or logged an error as failed (as JUnit shows it), one that was not
// run only on its own, and the logged errors add up without wrapping.
vyra_runner::RunTotals runTotals(const std::vector<CheckReport>& outcomes);

// "Slowest checks:" and the `count` slowest outcomes, slowest first, one line each with its
// seconds and full name ("   1.234 s  vyra_kernel.test.X"), in milliseconds where the seconds
// would show as 0.000 ("   0.042 ms vyra_kernel.test.Y"); empty when count is 0.
std::string durationsText(const std::vector<CheckReport>& outcomes, std::size_t count);

// The line written when a check finishes, e.g. "3/36 vyra_kernel.test.X...OK\n".
std::string outcomeLine(const CheckReport& outcome, std::size_t total);

}  // namespace vyra_driver
