#include "driver/scheduler_state.hpp"

#include <algorithm>

namespace vyra_driver {

using namespace vyra_protocol;
using Kind = SchedulerCommand::Kind;
using Phase = SessionPhase;
using Event = SessionEvent;
using Cause = EndCause::Kind;

SchedulerCommands SchedulerState::beginListing() {
    SchedulerCommands commands;
    slots_.resize(1);
    listing_wanted_ = true;
    startServer(0, commands);
    return commands;
}

SchedulerCommands SchedulerState::beginRun(const std::vector<std::size_t>& selected,
                                           Clock::time_point now) {
    SchedulerCommands commands;
    for (const std::size_t index : selected) {
        CheckReport o;
        o.index = index;
        o.name = names_[index];
        outcomes_.push_back(std::move(o));
        pending_.push_back(outcomes_.size() - 1);
    }
    // The listing server starts the work; more servers come only as the checks' times call
    // for them (grow), so that short checks never pay for servers they do not need.
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        if (slots_[slot].phase() == Phase::idle) assign(slot, now, commands);
    if (liveSlots() == 0 && !pending_.empty()) {
        if (slots_.empty()) slots_.emplace_back();
        startServer(0, commands);
    }
    return commands;
}

std::size_t SchedulerState::liveSlots() const {
    std::size_t live = 0;
    for (const ServerSession& s : slots_)
        live += s.live() ? 1 : 0;
    return live;
}

bool SchedulerState::mayGrow() const {
    if (pending_.empty() || liveSlots() >= jobs_) return false;
    // Checks left that take less, at the mean time so far, than a server's start and end do not
    // pay for one (with requests in flight they go by quickly in the servers there are).
    if (mean_check_ != Clock::duration::zero() &&
        mean_check_ * static_cast<Clock::rep>(pending_.size()) < grow_after_)
        return false;
    // Servers on their way or idle will take checks soon: another one only for what is left.
    std::size_t coming = 0;
    for (const ServerSession& s : slots_)
        coming += s.phase() == Phase::start_requested || s.phase() == Phase::starting ||
                          s.phase() == Phase::idle
                      ? 1
                      : 0;
    return pending_.size() > coming;
}

SchedulerState::Clock::time_point SchedulerState::growAt() const {
    auto at = Clock::time_point::max();
    if (!mayGrow()) return at;
    for (const ServerSession& s : slots_)
        if (s.phase() == Phase::running && s.replied < s.sent.size())
            at = std::min(at, s.started + grow_after_);
    return at;
}

void SchedulerState::grow(Clock::time_point now, SchedulerCommands& commands) {
    // A check that has run as long as a server takes to start: a second server now costs no
    // more than waiting did, and the checks behind it need not wait longer.
    while (mayGrow() && growAt() <= now) {
        std::size_t slot = 0;
        while (slot < slots_.size() && slots_[slot].live())
            ++slot;
        if (slot == slots_.size()) slots_.emplace_back();
        startServer(slot, commands);
    }
}

SchedulerCommands SchedulerState::serverStarted(std::size_t slot, Clock::time_point now) {
    slots_[slot].startedAt(now, startLimit());
    slots_[slot].serial = ++servers_run_;
    return {};
}

// The server has no work left and is told to exit; how it ends is heard at the end of the run.
void SchedulerState::retire(std::size_t slot, SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    s.on(Event::retired);
    ServerEnd end{.server = s.serial, .last = true};
    if (s.last_replied) end.after = outcomes_[*s.last_replied].name;
    retired_.push_back(std::move(end));
    commands.push_back(SchedulerCommand{.kind = Kind::retire, .slot = slot});
}

void SchedulerState::retiredServerEnded(std::size_t k, const ServerEnding& ending) {
    if (k >= retired_.size()) return;
    ServerEnd end = retired_[k];
    end.how = ending.text;
    server_ends_.push_back(std::move(end));
}

void SchedulerState::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

void SchedulerState::startServer(std::size_t slot, SchedulerCommands& commands) {
    slots_[slot].on(Event::start_requested);
    commands.push_back(SchedulerCommand{.kind = Kind::start_server, .slot = slot});
}

// How many checks the server may have unanswered: one without marks; with marks as many as fit
// the queued-work budget at the mean check time seen so far (one until a check was timed), and
// at the end of the run no more than the server's share of the checks left.
std::size_t SchedulerState::depth(std::size_t slot) const {
    if (!slots_[slot].marking || mean_check_ == Clock::duration::zero()) return 1;
    const auto fits = static_cast<std::size_t>(queued_work_budget / mean_check_);
    const std::size_t share = 1 + pending_.size() / std::max<std::size_t>(1, liveSlots());
    return std::min(
        {1 + fits, max_requests_in_flight, share, std::max<std::size_t>(1, in_flight_limit_)});
}

void SchedulerState::assign(std::size_t slot, Clock::time_point now, SchedulerCommands& commands) {
    dropPending(commands);
    ServerSession& s = slots_[slot];
    if (s.sent.empty() && (pending_.empty() || stopped_)) {
        retire(slot, commands);
        return;
    }
    // One at a time: the next check only once the last one is reported, output and all.
    if (in_flight_limit_ <= 1 && !s.sent.empty()) return;
    const std::size_t allowed = depth(slot);
    while (!pending_.empty() && !stopped_ && s.sent.size() - s.replied < allowed) {
        const std::size_t outcome = pending_.front();
        pending_.pop_front();
        const auto index = static_cast<std::uint32_t>(outcomes_[outcome].index);
        s.send({.outcome = outcome, .index = index}, now, timeout_);
        commands.push_back(SchedulerCommand{
            .kind = Kind::send, .slot = slot, .request = {RequestKind::run, index}});
    }
}

void SchedulerState::report(std::size_t slot, std::size_t outcome, SchedulerCommands& commands) {
    ++finished_;
    commands.push_back(SchedulerCommand{.kind = Kind::report, .slot = slot, .outcome = outcome});
    // Before anything else is assigned: the first failure stops the run at once.
    if (stop_at_failure_ && !stopped_ && countsAsFailure(outcomes_[outcome])) {
        stopped_ = *stop_at_failure_;
        dropPending(commands);
    }
}

// Reports, in the order sent, the checks that have both their reply and their whole output.
void SchedulerState::reportDone(std::size_t slot, SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    // In a session a check waits, too, until the server has begun the one sent after it: a
    // check that read that request from the server's input is charged with it.
    while (s.replied > 0 && s.marked > 0 && (!s.session || s.begun > 1 || s.sent.size() == 1)) {
        report(slot, s.sent.front().outcome, commands);
        s.sent.pop_front();
        --s.replied;
        --s.marked;
        if (s.begun > 0) --s.begun;
    }
    if (s.sent.empty() && s.phase() == Phase::running) s.on(Event::all_reported);
}

// The server's check crashed it, or the server stopped speaking the protocol. Its ending comes
// back through serverEnded.
void SchedulerState::lose(std::size_t slot, EndCause cause, SchedulerCommands& commands) {
    slots_[slot].end(std::move(cause));
    commands.push_back(SchedulerCommand{.kind = Kind::end_lost, .slot = slot});
}

void SchedulerState::timeOut(std::size_t slot, SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    if (s.phase() == Phase::starting && !listing_wanted_) {
        // A server that does not come up in its start-up time is ended; the run goes on in
        // the others (serverEnded).
        s.end({.kind = Cause::lost, .why = "did not start within " + startLimitText()});
        commands.push_back(SchedulerCommand{.kind = Kind::end_timed_out, .slot = slot});
        return;
    }
    if (s.phase() != Phase::running) {
        fail("the check server did not answer within the time limit");
        return;
    }
    EndCause cause = s.overdue();
    if (cause.kind != Cause::timed_out) return lose(slot, std::move(cause), commands);
    s.end(std::move(cause));
    commands.push_back(SchedulerCommand{.kind = Kind::end_timed_out, .slot = slot});
}

SchedulerCommands SchedulerState::serverEnded(std::size_t slot, const ServerEnding& ending,
                                              Clock::time_point now) {
    SchedulerCommands commands;
    ServerSession& s = slots_[slot];
    if (!s.live()) return commands;
    const EndingFact fact = s.judgeEnding(ending);
    switch (fact.kind) {
        case EndingFact::Kind::between_checks:
            return endedBetweenChecks(slot, fact.how);
        case EndingFact::Kind::refused_extension:
            // Its successors get no session, then neither marks, and one check at a time.
            extensions_.refused(s);
            requeueFrom(slot, 0, {}, commands);
            if (!listed()) listing_wanted_ = true;
            s.on(Event::ended);
            if ((!pending_.empty() && !stopped_) || listing_wanted_) startServer(slot, commands);
            return commands;
        case EndingFact::Kind::before_work: {
            s.on(Event::ended);
            // A server that ended before it took any check: the others go on with the work, if
            // there are others.
            if (stopped_ || ((listed() || !listing_wanted_) && liveSlots() > 0)) return commands;
            std::string message = "the check server " + fact.how + " before it was ready";
            if (!s.err.empty()) message += "; its standard error:\n" + s.err;
            fail(message);
            return commands;
        }
        case EndingFact::Kind::during_check:
            break;
    }
    // The check that ran (the first without a reply) ends with the server. The server answers
    // a check before it reads the next request, so nothing behind it ran: all the output since
    // the mark of the check before it is its own, its own mark included if it wrote one. Unless
    // the server went on unseen after that mark: what came after it is of a check started again.
    const std::size_t running = s.cause.blamed.value_or(s.replied);
    const std::size_t owner = std::min(s.marked, running);
    const bool went_on = s.cause.queuedMayHaveBegun() && s.marked > running;
    if (owner < s.sent.size() && !went_on) {
        std::string& output = outcomes_[s.sent[owner].outcome].server_stderr;
        output = s.marked > owner ? output + s.err : std::move(s.err);
    }
    s.err.clear();
    if (running < s.sent.size()) {
        CheckReport& o = outcomes_[s.sent[running].outcome];
        switch (s.cause.kind) {
            case Cause::interrupted:
                o.verdict = CheckEnding::interrupted;
                o.ending = interrupted_;
                break;
            case Cause::timed_out:
                o.verdict = CheckEnding::timed_out;
                o.ending = "was killed after the time limit";
                break;
            case Cause::by_itself:
            case Cause::lost:
            case Cause::lost_unseen:
                o.verdict = CheckEnding::crashed;
                o.ending = fact.how;
                break;
        }
        if (!s.cause.blamed) o.seconds = std::chrono::duration<double>(now - s.started).count();
        // The checks queued behind it never started, but for those the server told it began
        // and, when it went on unseen after the reply of the check charged, every one: those
        // may have begun, and their second start says so. They go first to the next server.
        requeueFrom(slot, running + 1,
                    "started again on a new server: the one that had it was ended after " + o.name +
                        " (" + s.cause.why + ")",
                    commands);
    }
    reportAndFree(slot, commands);
    return commands;
}

// The server is gone: the checks it still had are reported as they stand, and a new server takes
// the slot while checks are left.
void SchedulerState::reportAndFree(std::size_t slot, SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    for (const SentCheck& check : s.sent)
        report(slot, check.outcome, commands);
    dropPending(commands);
    s.sent.clear();
    s.on(Event::ended);
    if (!pending_.empty() && !stopped_) startServer(slot, commands);
}

// The server ended after the reply of the last check it ran and before it began the next one
// sent: each check that replied keeps its result, the next one is told why it moved, and those
// it never began start on the next server, the first in line first.
SchedulerCommands SchedulerState::endedBetweenChecks(std::size_t slot, const std::string& how) {
    SchedulerCommands commands;
    ServerSession& s = slots_[slot];
    CheckReport& moved = outcomes_[s.sent[s.replied].outcome];
    moved.note = "the server that had it ended ";
    if (s.last_replied)
        moved.note += "after the reply of " + outcomes_[*s.last_replied].name + ", ";
    moved.note += "before it began this check (" + how + "); it ran on a new server";
    if (!s.err.empty()) moved.note += "; the server wrote after that reply:\n" + s.err;
    s.err.clear();
    // Nobody is charged with the end, but it counts against the run.
    server_ends_.push_back({.server = s.serial,
                            .how = how,
                            .after = s.last_replied ? outcomes_[*s.last_replied].name : ""});
    requeueFrom(slot, s.replied, {}, commands);
    reportAndFree(slot, commands);
    return commands;
}

// Sends the checks from the `first` sent on back to be started elsewhere, the first in line
// first; each that may have begun on this server says `again` (when given) in its report.
void SchedulerState::requeueFrom(std::size_t slot, std::size_t first, const std::string& again,
                                 SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    for (std::size_t k = s.sent.size(); k-- > first;) {
        CheckReport& queued = outcomes_[s.sent[k].outcome];
        queued.server_stderr.clear();
        if (!again.empty() && s.mayHaveBegun(k)) queued.note = again;
        requeue(slot, s.sent[k].outcome, commands);
    }
    s.sent.resize(std::min(first, s.sent.size()));
}

// A check that goes back to be started elsewhere; once nothing starts any more, it is not run.
void SchedulerState::requeue(std::size_t slot, std::size_t outcome, SchedulerCommands& commands) {
    if (stopped_) return reportNotRun(slot, outcome, commands);
    pending_.push_front(outcome);
}

void SchedulerState::reportNotRun(std::size_t slot, std::size_t outcome,
                                  SchedulerCommands& commands) {
    CheckReport& o = outcomes_[outcome];
    o.verdict = CheckEnding::not_run;
    o.server_stderr.clear();
    o.ending = stopped_.value_or(std::string());
    report(slot, outcome, commands);
}

SchedulerCommands SchedulerState::interrupt(const std::string& why) {
    if (interrupted_.empty()) interrupted_ = why;
    SchedulerCommands commands = stopStartingChecks("the run was " + why);
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        ServerSession& s = slots_[slot];
        if (!s.waitedFor() && s.phase() != Phase::idle) continue;
        if (s.phase() == Phase::idle) {
            retire(slot, commands);
            continue;
        }
        s.end({.kind = Cause::interrupted});
        commands.push_back(SchedulerCommand{.kind = Kind::end_timed_out, .slot = slot});
    }
    // A run interrupted while it lists its checks has nothing to report.
    if (!listed()) fail("the run was " + interrupted_ + " before the checks were listed");
    return commands;
}

void SchedulerState::handle(std::size_t slot, const ParsedReply& reply, Clock::time_point now,
                            SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    ReplyFact fact = s.interpret(reply, now, timeout_);
    if (fact.settles_extensions) extensions_.settle();
    switch (fact.kind) {
        case ReplyFact::Kind::began:
            return reportDone(slot, commands);
        case ReplyFact::Kind::lost:
            return lose(slot, std::move(fact.cause), commands);
        case ReplyFact::Kind::wrong_version:
            return fail("the check server speaks protocol version " +
                        std::to_string(reply.protocol_version) + "; this driver speaks " +
                        std::to_string(oldest_protocol_version) + " to " +
                        std::to_string(protocol_version));
        case ReplyFact::Kind::announced:
            return announced(slot, now, commands);
        case ReplyFact::Kind::listed:
            for (const ListEntry& entry : reply.list)
                names_.push_back(entry.name);
            listed_ = true;
            s.on(Event::ready);
            return;
        case ReplyFact::Kind::replied:
            break;
    }
    CheckReport& o = outcomes_[fact.check];
    o.leaked = reply.run.leaked;
    o.error_count = reply.run.error_count;
    o.error_name = reply.run.error.view();
    o.verdict = reply.run.failed    ? CheckEnding::failed
                : reply.run.skipped ? CheckEnding::skipped
                                    : CheckEnding::passed;
    o.ending.clear();
    o.seconds = std::chrono::duration<double>(fact.took).count();
    if (fact.output) o.server_stderr = std::move(*fact.output);
    // Replies read together show the later ones as taking no time: the mean is of the server's
    // pace, which is what the queue's depth needs.
    mean_check_ = std::max<Clock::duration>(
        mean_check_ == Clock::duration::zero() ? fact.took : (7 * mean_check_ + fact.took) / 8,
        std::chrono::nanoseconds(1));
    reportDone(slot, commands);
    if (fact.mark_missing) return lose(slot, s.markMissing(), commands);
    assign(slot, now, commands);
}

// The server announced a version this driver speaks: it is offered what the run knows its
// runners serve, then asked for the list or given work.
void SchedulerState::announced(std::size_t slot, Clock::time_point now,
                               SchedulerCommands& commands) {
    ServerSession& s = slots_[slot];
    extensions_.offer(s);
    if (s.session) {
        s.token = tokenFor(servers_started_++);
        commands.push_back({.kind = Kind::send,
                            .slot = slot,
                            .request = {.kind = RequestKind::session, .token = s.token}});
    }
    // What another server costs, from the latest one's start (and as much again to end it): the
    // time a check must run before another server is worth it.
    grow_after_ = std::max<Clock::duration>(2 * (now - s.started), std::chrono::milliseconds(1));
    if (s.marking)
        commands.push_back({.kind = Kind::send,
                            .slot = slot,
                            .request = {.kind = RequestKind::mark_output, .mark = mark_}});
    if (listing_wanted_) {
        listing_wanted_ = false;
        s.on(Event::list_sent);
        commands.push_back({.kind = Kind::send, .slot = slot, .request = {RequestKind::list}});
    } else {
        s.on(Event::ready);
        assign(slot, now, commands);
    }
}

SchedulerCommands SchedulerState::stdoutBytes(std::size_t slot, std::span<const std::byte> bytes,
                                              bool ended, Clock::time_point now) {
    SchedulerCommands commands;
    ServerSession& s = slots_[slot];
    // What a lost server still had on its way belongs to nobody.
    if (s.phase() == Phase::ending || !s.live()) return commands;
    s.out.insert(s.out.end(), bytes.begin(), bytes.end());
    std::size_t used = 0;
    while (s.live() && !failed()) {
        const ServerSession::NextReply next = s.nextReply(used);
        if (next.kind == ServerSession::NextReply::Kind::need_more) break;
        if (next.kind == ServerSession::NextReply::Kind::broken) {
            lose(slot, next.cause, commands);
            return commands;
        }
        used += next.size;
        handle(slot, next.reply, now, commands);
        if (s.phase() == Phase::ending) return commands;
    }
    s.out.erase(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(used));
    // Its output ended: the server is on its way out, and its end tells how.
    if (ended && s.live() && !failed()) {
        s.end({.kind = Cause::by_itself});
        commands.push_back(SchedulerCommand{.kind = Kind::end_lost, .slot = slot});
    }
    return commands;
}

SchedulerCommands SchedulerState::stderrBytes(std::size_t slot, std::string_view bytes,
                                              Clock::time_point now) {
    SchedulerCommands commands;
    ServerSession& s = slots_[slot];
    if (!s.marking) {
        s.keepErr(bytes);
        return commands;
    }
    const std::string_view mark(reinterpret_cast<const char*>(mark_.data()), mark_.size());
    bool marks = false;
    s.splitAtMarks(bytes, mark, [&](std::size_t outcome, std::string&& output) {
        outcomes_[outcome].server_stderr = std::move(output);
        marks = true;
    });
    if (marks && s.phase() == Phase::running) {
        reportDone(slot, commands);
        if (s.sent.empty()) assign(slot, now, commands);
    }
    return commands;
}

SchedulerCommands SchedulerState::deadlinesPassed(Clock::time_point now) {
    SchedulerCommands commands;
    for (const std::size_t slot : waitingSlots()) {
        if (failed()) break;
        if (now >= slots_[slot].deadline) timeOut(slot, commands);
    }
    if (!failed()) grow(now, commands);
    return commands;
}

SchedulerState::Clock::duration SchedulerState::startLimit() const {
    return std::max<Clock::duration>(timeout_, min_start_limit);
}

std::string SchedulerState::startLimitText() const {
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(startLimit()).count()) + " s";
}

// A token of the server's own: the run's random mark, told apart by the server's number.
SessionToken SchedulerState::tokenFor(std::uint64_t server) const {
    SessionToken token{};
    for (std::size_t i = 0; i < token.size(); ++i)
        token[i] = mark_[i] ^ static_cast<std::byte>(server >> (8 * i));
    return token;
}

SchedulerCommands SchedulerState::stopStartingChecks(const std::string& reason) {
    SchedulerCommands commands;
    if (!stopped_) stopped_ = reason;
    dropPending(commands);
    // Servers that wait for work have none coming: they retire.
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        if (slots_[slot].phase() == Phase::idle) assign(slot, Clock::time_point{}, commands);
    return commands;
}

// Once stopped, a check that never started is not run; a server that has no check left retires.
void SchedulerState::dropPending(SchedulerCommands& commands) {
    if (!stopped_) return;
    while (!pending_.empty()) {
        const std::size_t outcome = pending_.front();
        pending_.pop_front();
        reportNotRun(0, outcome, commands);
    }
}

void SchedulerState::noServerLeft() {
    fail("no check server is left to run the remaining checks");
}

std::vector<std::size_t> SchedulerState::waitingSlots() const {
    std::vector<std::size_t> waiting;
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].waitedFor()) waiting.push_back(slot);
    }
    return waiting;
}

std::vector<std::string> SchedulerState::runningNames() const {
    std::vector<std::string> running;
    for (const ServerSession& s : slots_)
        if (s.phase() == Phase::running && s.replied < s.sent.size())
            running.push_back(outcomes_[s.sent[s.replied].outcome].name);
    return running;
}

SchedulerState::Clock::time_point SchedulerState::nearestDeadline() const {
    auto nearest = growAt();
    for (const std::size_t slot : waitingSlots())
        nearest = std::min(nearest, slots_[slot].deadline);
    return nearest;
}

}  // namespace vyra_driver
