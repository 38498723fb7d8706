#pragma once

// One check server's protocol session as the scheduler sees it: the phase it is in, what it was
// sent and what it has answered. Its phase moves only through on(), by the one table of
// nextPhase(): every way a server goes is written there.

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
        by_itself,    // it ended on its own: the check it ran, if any, ended it
        lost,         // it broke the protocol (`why`), or its output ended
        timed_out,    // its time ran out: the check without its reply, if any, is charged
        interrupted,  // the run was interrupted
    };
    Kind kind = Kind::by_itself;
    std::string why{};  // what it did wrong, if anything
    // The check charged with the end when it is not the running one (a check that had its
    // reply but silenced its mark or read a request), as an index into the checks sent.
    std::optional<std::size_t> blamed{};
    // The server may have gone on, unseen, after the reply of the check charged: any check
    // queued behind it may have begun.
    bool queued_may_have_begun = false;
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
    std::string err_tail;          // marking: the last bytes read, which may begin a mark
    std::deque<std::size_t> sent;  // the checks sent, oldest first, until reported
    std::size_t replied = 0;       // of `sent`, those with their replies
    std::size_t marked = 0;        // of `sent`, those with their whole output
    std::optional<std::size_t> last_replied;  // the last check that replied, reported or not
    Clock::time_point started{};              // of the check at `replied`, the one that runs
    Clock::time_point deadline{};
    EndCause cause;  // while ending

    // The reply at `at` in what came on standard output. In a session (every reply after the
    // version's) a reply starts with the server's token: any other byte there was written by
    // somebody else, and is seen as soon as it comes.
    struct NextReply {
        enum class Kind { reply, need_more, foreign, malformed };
        Kind kind = Kind::need_more;
        vyra_protocol::ParsedReply reply{};
        std::size_t size = 0;  // of the reply, its token included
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
            if (marked < sent.size()) done(sent[marked++], std::move(err));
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

private:
    SessionPhase phase_ = SessionPhase::none;
};

}  // namespace vyra_driver
