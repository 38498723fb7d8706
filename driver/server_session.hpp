#pragma once

// One check server's protocol session: the phase it is in, what it was sent and what it has
// answered, and what its replies and its end mean (interpret(), judgeEnding()): the scheduler
// hears facts (a check began, replied, the server broke the protocol or ended between checks)
// and only assigns work and records outcomes. Its phase moves only through on(), by the one
// table of nextPhase(): every way a server goes is written there.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/replies.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {

// Output kept from one check; a check that floods standard error keeps its first megabyte.
inline constexpr std::size_t stderr_cap = 1u << 20;
inline constexpr std::string_view stderr_cut_note =
    "\n[vyra_driver: the rest of this output was cut]\n";

enum class SessionPhase {
    none,             // no server in the slot
    start_requested,  // the shell is asked to start one
    starting,         // it runs, and has not announced its version yet
    listing,          // it was asked for the list of checks
    idle,             // it waits for work
    running,          // it has checks sent to it that are not all reported
    ending,           // it is being ended (lost, out of time, interrupted) or ended by itself
};

enum class SessionEvent {
    start_requested,  // the state asks for a server in the slot
    started,          // the shell started it
    list_sent,        // it announced itself and was asked for the list
    ready,            // it announced itself, or sent the list, and waits for work
    work_sent,        // run requests were sent to it
    all_reported,     // every check it was sent is reported
    retired,          // it was told to exit and let go
    end_requested,    // the state ends it: lost, out of time, or interrupted
    ended,            // it is gone, and what it ran is reported
};

// Where `event` takes a server in `phase`; nothing when the event cannot happen there.
constexpr std::optional<SessionPhase> nextPhase(SessionPhase phase, SessionEvent event) {
    using P = SessionPhase;
    using E = SessionEvent;
    switch (event) {
        case E::start_requested:
            if (phase == P::none) return P::start_requested;
            break;
        case E::started:
            if (phase == P::start_requested) return P::starting;
            break;
        case E::list_sent:
            if (phase == P::starting) return P::listing;
            break;
        case E::ready:
            if (phase == P::starting || phase == P::listing) return P::idle;
            break;
        case E::work_sent:
            if (phase == P::idle || phase == P::running) return P::running;
            break;
        case E::all_reported:
            if (phase == P::running) return P::idle;
            break;
        case E::retired:
            if (phase == P::idle) return P::none;
            break;
        case E::end_requested:
            if (phase == P::starting || phase == P::listing || phase == P::idle ||
                phase == P::running)
                return P::ending;
            break;
        case E::ended:
            if (phase == P::ending) return P::none;
            break;
    }
    return std::nullopt;
}

// How a server's process ended: "exited with status 1", "terminated by signal SIGSEGV", "was
// killed"; with the status when it exited by itself, or the signal that ended it.
struct ServerEnding {
    std::string text{};
    std::optional<int> exit_status{};
    std::optional<int> signal{};
};

// Why a server is being ended, and whom its end is charged to.
struct EndCause {
    enum class Kind {
        by_itself,  // it ended on its own: the check it ran, if any, ended it
        lost,       // it broke the protocol (`why`), or its output ended
        // It broke the protocol in a way that shows it may have gone on, unseen, after the
        // reply of the check charged (bytes not its own, a reply without its mark, the start of
        // a check queued behind): any check queued there may have begun.
        lost_unseen,
        timed_out,    // its time ran out: the check without its reply, if any, is charged
        interrupted,  // the run was interrupted
    };
    Kind kind = Kind::by_itself;
    std::string why{};  // what it did wrong, if anything
    // The check charged with the end when it is not the running one (a check that had its
    // reply but silenced its mark or read a request), as an index into the checks sent.
    std::optional<std::size_t> blamed{};

    bool queuedMayHaveBegun() const { return kind == Kind::lost_unseen; }
};

// A check sent to a server: its place among the run's outcomes, and its registry index, which
// the server's replies name.
struct SentCheck {
    std::size_t outcome = 0;
    std::uint32_t index = 0;
};

// In a session, the time a server has to tell that it has begun a check sent to it while it
// was free or running the check before: it reads the request as soon as it has answered. A
// request it does not begin in this time was taken from its input.
inline constexpr std::chrono::seconds start_notice_limit{2};

// What a reply means, once the session has judged it against what the server was sent: the
// protocol is judged here, and the scheduler only assigns work and records outcomes.
struct ReplyFact {
    enum class Kind {
        began,          // the server began the next check sent (nothing for the scheduler)
        announced,      // it announced a version this driver speaks
        wrong_version,  // it announced one this driver does not speak
        listed,         // it sent the list of checks
        replied,        // the check `check` replied, after `took`
        lost,           // it broke the protocol: it is to be ended for `cause`
    };
    Kind kind = Kind::began;
    // It answered after it was sent the extensions it might have refused: they are known.
    bool settles_extensions = false;
    std::size_t check = 0;  // replied: the outcome
    std::chrono::steady_clock::duration took{};
    std::optional<std::string> output{};  // replied, without marks: all the check wrote
    bool mark_missing = false;            // replied before its mark came: see markMissing()
    EndCause cause{};                     // lost
};

// What a server's end means, once the session has judged it against what it was sent.
struct EndingFact {
    enum class Kind {
        refused_extension,  // an older runner refused the session (or marks) it was offered
        between_checks,     // it ended after a check's reply, before it began the next one sent
        before_work,        // it ended before it took any check
        during_check,       // it ended with a check unanswered (or one charged for its end)
    };
    Kind kind = Kind::during_check;
    std::string how;  // the reason, if any, then how the process ended
};

class ServerSession {
public:
    using Clock = std::chrono::steady_clock;

    SessionPhase phase() const { return phase_; }
    // Moves the server by the table; an event the table does not allow is a fault of the
    // driver, which stops at once rather than go on with a server in a phase it cannot be in.
    void on(SessionEvent event);
    // A server in the slot, or one asked for, that the run counts on.
    bool live() const { return phase_ != SessionPhase::none; }
    bool waitedFor() const {
        return phase_ == SessionPhase::starting || phase_ == SessionPhase::listing ||
               phase_ == SessionPhase::running;
    }

    // The session's facts, reset with each new server (startedAt()).
    std::uint64_t serial = 0;  // its number among the servers the run started, from 1
    std::uint32_t version = vyra_protocol::oldest_protocol_version;  // as announced
    bool marking = false;  // ends each check's output with the mark
    bool probing = false;  // sent marks or a session it may refuse, and has not answered
    // In a session every reply comes after the server's token, and each check's start is told:
    // `begun` of the checks sent have started.
    bool session = false;
    vyra_protocol::SessionToken token{};
    std::size_t begun = 0;
    std::vector<std::byte> out;
    std::string err;  // the output of the check at `marked` (while none runs: nobody's)
    bool err_cut = false;
    std::string err_tail;        // marking: the last bytes read, which may begin a mark
    std::deque<SentCheck> sent;  // the checks sent, oldest first, until reported
    std::size_t replied = 0;     // of `sent`, those with their replies
    std::size_t marked = 0;      // of `sent`, those with their whole output
    std::optional<std::size_t> last_replied;  // the last check that replied, reported or not
    Clock::time_point started{};              // of the check at `replied`, the one that runs
    Clock::time_point deadline{};
    EndCause cause;  // while ending

    // The reply at `at` in what came on standard output. In a session (every reply after the
    // version's) a reply starts with the server's token: any other byte there was written by
    // somebody else, and is seen as soon as it comes.
    struct NextReply {
        enum class Kind { reply, need_more, broken };
        Kind kind = Kind::need_more;
        vyra_protocol::ParsedReply reply{};
        std::size_t size = 0;  // of the reply, its token included
        EndCause cause{};      // broken: why the server is to be ended
    };
    NextReply nextReply(std::size_t at) const;

    // Keeps what came on standard error for the check at `marked`, up to stderr_cap.
    void keepErr(std::string_view bytes);
    // Adds what came on standard error of a marking server: each `mark` in it ends the output
    // of the check at `marked`, which `done(outcome, output)` receives (a mark beyond the checks
    // sent ends nobody's). The last bytes may begin a mark that the next read completes.
    template <class Done>
    void splitAtMarks(std::string_view bytes, std::string_view mark, const Done& done) {
        std::string joined = std::move(err_tail);
        err_tail.clear();
        joined.append(bytes);
        std::string_view rest = joined;
        for (std::size_t at; (at = rest.find(mark)) != std::string_view::npos;) {
            keepErr(rest.substr(0, at));
            if (marked < sent.size()) done(sent[marked++].outcome, std::move(err));
            err.clear();
            err_cut = false;
            rest.remove_prefix(at + mark.size());
        }
        const std::size_t held = std::min(rest.size(), mark.size() - 1);
        keepErr(rest.substr(0, rest.size() - held));
        err_tail.assign(rest.substr(rest.size() - held));
    }

    // Forgets the server before, for a new one started at `now` with `limit` to announce itself.
    void startedAt(Clock::time_point now, Clock::duration limit);
    // The session ends, with the reason: the phase moves to ending.
    void end(EndCause why);

    // Sends `check` at `now`: a check that nothing runs before starts now, with `timeout` (in a
    // session, first the time to tell that it began).
    void send(SentCheck check, Clock::time_point now, Clock::duration timeout);
    // Judges a reply that came in the session's phase; a check's time runs `timeout` from its
    // start.
    ReplyFact interpret(const vyra_protocol::ParsedReply& reply, Clock::time_point now,
                        Clock::duration timeout);
    // Why a server whose check replied without its mark is ended: the check at `marked`
    // silenced its standard error. (Asked once the checks reported before it are gone.)
    EndCause markMissing() const;
    // Why a running server that reached its deadline is ended: a request it was sent but never
    // began was taken from its input, or else its check ran out of time.
    EndCause overdue() const;
    // Judges how the server ended (by itself, unless end() was asked before), and keeps what
    // is left of its output.
    EndingFact judgeEnding(const ServerEnding& ending);
    // Whether the check at `k` of those sent may have begun on this server before it ended.
    bool mayHaveBegun(std::size_t k) const { return k < begun || cause.queuedMayHaveBegun(); }

private:
    SessionPhase phase_ = SessionPhase::none;
};

// What the run has learnt of its runners' extensions (the session and mark-output requests). A
// runner refuses a request it does not know by ending with status 1 before it answers anything;
// the first server to answer after it was sent what it might refuse settles it for the run.
// Decided by these protocol facts alone, never by what a runner writes.
class Extensions {
public:
    // What a server that announced its version is offered: a session when no runner refused
    // one, marks where its version serves them or none refused them.
    void offer(ServerSession& s) const {
        s.session = s.version >= 2 && !sessions_refused_;
        s.probing = !known_ && (s.session || (s.version == 2 && !marks_refused_));
        s.marking = s.version >= 3 || (s.version == 2 && !marks_refused_);
    }
    // The server refused what it was offered: the session when it had one, else the marks.
    void refused(const ServerSession& s) {
        if (s.session)
            sessions_refused_ = true;
        else
            marks_refused_ = true;
    }
    void settle() { known_ = true; }

private:
    bool marks_refused_ = false;     // the runner knows no mark-output request
    bool sessions_refused_ = false;  // the runner knows no session request
    bool known_ = false;             // a server answered after it was sent both
};

}  // namespace vyra_driver
