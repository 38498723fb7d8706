#pragma once

// The driver's scheduler as a state machine without processes: what the check servers send,
// how they end and what time it is go in; what to do with the servers (start, send a request,
// retire, end a lost one) and the outcomes of the checks come out. What each server's bytes and
// end mean under the protocol is its session's to judge (driver/server_session.hpp); this keeps
// the assignment of checks to servers and their outcomes. driver/run_loop.cpp carries the
// commands out through a port, driver/scheduler.cpp with processes and poll(2).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/outcome.hpp"
#include "driver/server_session.hpp"
#include "protocol/replies.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {

struct SchedulerCommand {
    enum class Kind {
        start_server,   // start a server in the slot; answer serverStarted or serverFailed
        send,           // send `request` to the slot's server (consecutive sends may go as one)
        retire,         // ask the slot's server to exit and let it go
        end_lost,       // collect the lost server's standard error and ending; answer serverEnded
        end_timed_out,  // kill the server, collect its standard error; answer serverEnded
        report,         // the outcome `outcome` has just finished
    };
    Kind kind = Kind::report;
    std::size_t slot = 0;
    vyra_protocol::Request request{};
    std::size_t outcome = 0;
    friend bool operator==(const SchedulerCommand&, const SchedulerCommand&) = default;
};

// What the state asks of the shell. Every one must be carried out: a function that returns
// commands cannot have its result dropped unnoticed.
struct [[nodiscard]] SchedulerCommands : std::vector<SchedulerCommand> {
    using std::vector<SchedulerCommand>::vector;
};

// A server of protocol 3 or later marks the end of each check's output on its standard error
// (the mark-output request), so it may have several run requests at once: its replies come in
// order, and its output splits at the marks. An older server gets one request at a time, its
// output being the running check's until the reply.
inline constexpr std::size_t max_requests_in_flight = 64;
// The driver writes requests without waiting; so many never fill the server's input pipe (64 KiB)
// even while the server waits for the driver to read its output.
static_assert(max_requests_in_flight * (vyra_protocol::header_size + 4) < 4096);
// What a server may have queued behind the check it runs, in checks of the mean time seen so
// far: a queued check cannot move to another server, so at the end of the run (or behind a
// long check) this much work may wait that an idle server could have done.
inline constexpr std::chrono::microseconds queued_work_budget{1000};

// The time a server has to announce itself, at least: a start is not a check, and a loaded
// machine may take a while to start several servers.
inline constexpr std::chrono::seconds min_start_limit{10};

class SchedulerState {
public:
    using Clock = std::chrono::steady_clock;

    // `mark` ends each check's output on a server that marks it; it must not occur in what the
    // checks write (the shell picks random bytes).
    SchedulerState(std::size_t jobs, Clock::duration timeout,
                   const vyra_protocol::OutputMark& mark = {})
        : jobs_(jobs), timeout_(timeout), mark_(mark) {}

    // Lists the checks through a first server; listed() says when that is done.
    SchedulerCommands beginListing();
    // Runs the checks at the given registry indices, then retires every server. The listing
    // server starts the work; another server, up to the jobs allowed, starts only when a check
    // has run for twice what a server took to start (its start and its end) while checks wait
    // that take at least as long at the mean check time so far (see deadlinesPassed).
    SchedulerCommands beginRun(const std::vector<std::size_t>& selected, Clock::time_point now);

    SchedulerCommands serverStarted(std::size_t slot, Clock::time_point now);
    // Stops the run with `message` (a server that could not start, poll failing); the first
    // message stays.
    void fail(const std::string& message);
    // What the slot's server wrote on its standard output, and whether that stream has ended.
    SchedulerCommands stdoutBytes(std::size_t slot, std::span<const std::byte> bytes, bool ended,
                                  Clock::time_point now);
    // What the slot's server wrote on its standard error; a mark in it can finish a check.
    SchedulerCommands stderrBytes(std::size_t slot, std::string_view bytes, Clock::time_point now);
    // How a server ended ("terminated by signal SIGSEGV"): one that end_lost or end_timed_out
    // was asked for, or one that ended by itself (seen through the process), after everything
    // it wrote was given.
    SchedulerCommands serverEnded(std::size_t slot, const ServerEnding& ending,
                                  Clock::time_point now);
    // How the `k`-th server retired (from 0, in the order of the retire commands) ended, when it
    // ended by itself other than with status 0: something a check left ended it.
    void retiredServerEnded(std::size_t k, const ServerEnding& ending);
    // Ends every server whose deadline is not after `now`, and starts another server when a
    // check has run long enough for one to pay off.
    SchedulerCommands deadlinesPassed(Clock::time_point now);
    // --fail-fast: the first check that counts against the run stops it as stopStartingChecks
    // does, with `reason`; and a server gets a check only when the one before is reported, its
    // output and all, so that nothing queued in a server runs after the failure.
    void stopAtFirstFailure(const std::string& reason) {
        stop_at_failure_ = reason;
        in_flight_limit_ = 1;
    }
    // The shell has nobody left to wait for while checks remain.
    void noServerLeft();
    // No further check is assigned to a server: the checks that never started are reported
    // now as not run, with `reason` as their ending (the ones queued on a server as well, once
    // it has ended); what servers have been sent already finishes. For --fail-fast and for an
    // interrupt.
    SchedulerCommands stopStartingChecks(const std::string& reason = "the run was stopped");
    // The run was interrupted (`why`, "interrupted by SIGINT"): starts nothing more and ends
    // every server at once; the checks they were running are reported as interrupted, those
    // that finished before with what they did.
    SchedulerCommands interrupt(const std::string& why);

    // The slots whose servers the shell waits for, and the nearest of their deadlines (or of
    // the time to start another server).
    std::vector<std::size_t> waitingSlots() const;
    Clock::time_point nearestDeadline() const;

    bool failed() const { return !error_.empty(); }
    bool listed() const { return !names_.empty() || listed_; }
    bool finished() const { return finished_ == outcomes_.size(); }
    std::size_t finishedCount() const { return finished_; }
    // The full names of the checks that servers run now, by slot.
    std::vector<std::string> runningNames() const;
    std::size_t slotCount() const { return slots_.size(); }

    const std::string& error() const { return error_; }
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<CheckReport>& outcomes() const { return outcomes_; }
    // The servers that ended by themselves where no check ran, in the order seen.
    const std::vector<ServerEnd>& serverEnds() const { return server_ends_; }
    std::vector<CheckReport>& outcomes() { return outcomes_; }

private:
    void startServer(std::size_t slot, SchedulerCommands& commands);
    void retire(std::size_t slot, SchedulerCommands& commands);
    Clock::duration startLimit() const;
    std::string startLimitText() const;
    vyra_protocol::SessionToken tokenFor(std::uint64_t server) const;
    std::size_t liveSlots() const;
    bool mayGrow() const;
    Clock::time_point growAt() const;
    void grow(Clock::time_point now, SchedulerCommands& commands);
    std::size_t depth(std::size_t slot) const;
    void assign(std::size_t slot, Clock::time_point now, SchedulerCommands& commands);
    void reportDone(std::size_t slot, SchedulerCommands& commands);
    void dropPending(SchedulerCommands& commands);
    void report(std::size_t slot, std::size_t outcome, SchedulerCommands& commands);
    void lose(std::size_t slot, EndCause cause, SchedulerCommands& commands);
    void timeOut(std::size_t slot, SchedulerCommands& commands);
    void handle(std::size_t slot, const vyra_protocol::ParsedReply& reply, Clock::time_point now,
                SchedulerCommands& commands);
    void announced(std::size_t slot, Clock::time_point now, SchedulerCommands& commands);

    void requeue(std::size_t slot, std::size_t outcome, SchedulerCommands& commands);
    void requeueFrom(std::size_t slot, std::size_t first, const std::string& again,
                     SchedulerCommands& commands);
    SchedulerCommands endedBetweenChecks(std::size_t slot, const std::string& how);
    void reportAndFree(std::size_t slot, SchedulerCommands& commands);
    void reportNotRun(std::size_t slot, std::size_t outcome, SchedulerCommands& commands);

    std::size_t jobs_;
    Clock::duration timeout_;
    vyra_protocol::OutputMark mark_;
    Clock::duration mean_check_{};  // of the checks answered so far; zero until the first
    Clock::duration grow_after_ = std::chrono::milliseconds(5);  // until a server was timed
    std::vector<ServerSession> slots_;
    std::deque<std::size_t> pending_;
    std::vector<std::string> names_;
    std::vector<CheckReport> outcomes_;
    std::size_t finished_ = 0;
    bool listing_wanted_ = false;
    Extensions extensions_;
    std::uint64_t servers_started_ = 0;  // in a session, for their tokens
    std::uint64_t servers_run_ = 0;      // every server that started, for its number
    std::vector<ServerEnd> retired_;     // each retired server, with the check that replied last
    std::vector<ServerEnd> server_ends_;
    bool listed_ = false;
    std::optional<std::string> stopped_;          // why no check starts any more
    std::optional<std::string> stop_at_failure_;  // --fail-fast's reason
    std::size_t in_flight_limit_ = max_requests_in_flight;
    std::string interrupted_;  // why, once the run was interrupted
    std::string error_;
};

}  // namespace vyra_driver
