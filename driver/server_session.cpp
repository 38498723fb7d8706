#include "driver/server_session.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vyra_driver {

using namespace vyra_protocol;
using Phase = SessionPhase;
using Cause = EndCause::Kind;

namespace {

const std::string requests_taken =
    "did not get every request sent; a check read the protocol's requests";
// Bytes the server did not write came on its replies: the check that runs wrote them. It may
// have finished since and the server gone on, unseen behind them, to the checks queued.
const EndCause foreign_bytes{
    .kind = EndCause::Kind::lost_unseen,
    .why = "sent bytes that are not its own; a check wrote on the protocol's descriptors"};

ReplyFact lost(EndCause::Kind kind, std::string why) {
    return {.kind = ReplyFact::Kind::lost, .cause = {.kind = kind, .why = std::move(why)}};
}

ReplyFact lost(std::string why) {
    return lost(Cause::lost, std::move(why));
}

}  // namespace

void ServerSession::on(SessionEvent event) {
    const std::optional<SessionPhase> next = nextPhase(phase_, event);
    if (!next) {
        (void)std::fprintf(stderr, "vyra_driver: internal error: server event %d in phase %d\n",
                           static_cast<int>(event), static_cast<int>(phase_));
        std::abort();
    }
    phase_ = *next;
}

ServerSession::NextReply ServerSession::nextReply(std::size_t at) const {
    using Kind = NextReply::Kind;
    std::span<const std::byte> rest = std::span(out).subspan(at);
    const bool framed = session && phase_ != SessionPhase::starting;
    if (framed) {
        const std::size_t have = std::min(rest.size(), token.size());
        if (!std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(have),
                        token.begin()))
            return {.kind = Kind::broken, .cause = foreign_bytes};
        if (have < token.size()) return {.kind = Kind::need_more};
        rest = rest.subspan(token.size());
    }
    const vyra_protocol::ParsedReply reply = vyra_protocol::parseReply(rest, version);
    switch (reply.status) {
        case vyra_protocol::ParseStatus::need_more:
            return {.kind = Kind::need_more};
        case vyra_protocol::ParseStatus::malformed:
            if (framed) return {.kind = Kind::broken, .cause = foreign_bytes};
            return {.kind = Kind::broken,
                    .cause = {.kind = Cause::lost, .why = "sent a malformed reply"}};
        case vyra_protocol::ParseStatus::reply:
            break;
    }
    return {
        .kind = Kind::reply, .reply = reply, .size = reply.consumed + (framed ? token.size() : 0)};
}

void ServerSession::keepErr(std::string_view bytes) {
    const std::size_t room = stderr_cap - std::min(stderr_cap, err.size());
    err.append(bytes.substr(0, std::min(room, bytes.size())));
    if (bytes.size() > room && !err_cut) {
        err_cut = true;
        err += stderr_cut_note;
    }
}

void ServerSession::startedAt(Clock::time_point now, Clock::duration limit) {
    const SessionPhase phase = phase_;
    *this = ServerSession{};
    phase_ = phase;
    on(SessionEvent::started);
    started = now;
    deadline = now + limit;
}

void ServerSession::end(EndCause why) {
    cause = std::move(why);
    on(SessionEvent::end_requested);
}

void ServerSession::send(SentCheck check, Clock::time_point now, Clock::duration timeout) {
    if (sent.empty()) {
        // What the server wrote while it ran nothing is nobody's.
        err.clear();
        err_cut = false;
        err_tail.clear();
    }
    if (replied == sent.size()) {
        // Nothing runs before it: the check starts now, and its time with it (in a session the
        // server first tells that it has begun it).
        started = now;
        deadline = now + (session ? Clock::duration(start_notice_limit) : timeout);
    }
    sent.push_back(check);
    on(SessionEvent::work_sent);
}

ReplyFact ServerSession::interpret(const ParsedReply& reply, Clock::time_point now,
                                   Clock::duration timeout) {
    using Kind = ReplyFact::Kind;
    switch (phase_) {
        case Phase::starting:
            if (reply.kind != ReplyKind::version) return lost("sent no version first");
            if (reply.protocol_version < oldest_protocol_version ||
                reply.protocol_version > protocol_version)
                return {.kind = Kind::wrong_version};
            version = reply.protocol_version;
            return {.kind = Kind::announced};
        case Phase::listing: {
            probing = false;  // it read the session and mark-output requests
            if (reply.kind != ReplyKind::list) {
                ReplyFact fact = lost("sent another reply than the list");
                fact.settles_extensions = true;
                return fact;
            }
            return {.kind = Kind::listed, .settles_extensions = true};
        }
        case Phase::running:
            break;
        case Phase::none:
        case Phase::start_requested:
        case Phase::idle:
        case Phase::ending:
            return lost("sent a reply nobody asked for");
    }
    const bool settles = probing;
    probing = false;
    const auto judged = [&](ReplyFact fact) {
        fact.settles_extensions = settles;
        return fact;
    };
    if (reply.kind == ReplyKind::started) {
        // The start of the check sent next; another one means that a request was taken from
        // the server's input by the check that ran before.
        if (!session) return judged(lost("sent a reply nobody asked for"));
        if (begun < sent.size() && sent[begun].index == reply.started) {
            ++begun;
            if (begun == replied + 1) deadline = now + timeout;
            return judged({.kind = Kind::began});
        }
        const bool taken = begun > 0 && begun == replied;
        // It went on to a check queued behind the one it was to begin: that one began, so
        // every check queued here may have, and their second start says so.
        ReplyFact fact =
            lost(Cause::lost_unseen, taken ? requests_taken : "started a check nobody asked for");
        if (taken) fact.cause.blamed = begun - 1;
        return judged(std::move(fact));
    }
    if (replied == sent.size()) return judged(lost("sent a reply nobody asked for"));
    if (session && begun <= replied)
        return judged(lost("sent a reply for a check not yet started"));
    if (reply.kind != ReplyKind::run_result || reply.run.index != sent[replied].index)
        return judged(lost("answered another request than the run request"));
    ReplyFact fact{.kind = Kind::replied, .check = sent[replied].outcome, .took = now - started};
    last_replied = sent[replied].outcome;
    ++replied;
    if (!marking) {
        fact.output = std::move(err);
        err.clear();
        err_cut = false;
        marked = replied;
    }
    // The next check queued, if any, started when this one answered (in a session the server
    // tells so at once).
    started = now;
    deadline = now + (session && begun == replied ? Clock::duration(start_notice_limit) : timeout);
    // The server writes a check's mark before its reply, and the shell hands over what came on
    // standard error before the reply it read: a reply whose mark is not here follows a check
    // that silenced the server's own standard error.
    fact.mark_missing = marking && marked < replied;
    return judged(std::move(fact));
}

EndCause ServerSession::markMissing() const {
    return {.kind = Cause::lost_unseen,
            .why = "sent a reply without its mark; a check silenced the server's standard error",
            .blamed = marked};
}

EndCause ServerSession::overdue() const {
    if (session && replied < sent.size() && begun == replied) {
        // A request sent was not begun: a check took it from the server's input, the one that
        // ran while it waited there if there was one.
        EndCause cause{.kind = Cause::lost, .why = requests_taken};
        if (begun > 0) cause.blamed = begun - 1;
        return cause;
    }
    // Only a check without its reply can have run out of time; a server whose marks stay away
    // after every reply is ended without blaming a check.
    return {.kind = Cause::timed_out};
}

EndingFact ServerSession::judgeEnding(const ServerEnding& ending) {
    using Kind = EndingFact::Kind;
    // It ended by itself (or its output did): the check it ran, if any, ended it.
    if (phase_ != Phase::ending) end({.kind = Cause::by_itself});
    // In a session, a server that ends without telling of the start of the next check sent ran
    // none: it ended between two checks. A runner ends so by itself when it got a request only
    // in part (exit status 1 for an unknown kind, a fatal stop by SIGABRT for the rest): the
    // check that ran while the request waited read the rest of it. Any other end charges nobody.
    bool between_checks = false;
    if (cause.kind == Cause::by_itself && session && begun == replied && sent.size() > replied) {
        const bool torn_request = ending.exit_status == 1 || ending.signal == SIGABRT;
        if (torn_request && replied > 0) {
            cause.why = requests_taken;
            cause.blamed = replied - 1;
        } else {
            between_checks = true;
        }
    }
    keepErr(err_tail);  // no mark can complete it any more
    err_tail.clear();
    EndingFact fact{.how = cause.why.empty() ? ending.text : cause.why + "; " + ending.text};
    // A runner refuses a request it does not know by exiting with status 1 before it answers
    // anything; this one answered nothing since it was sent a session (then a mark-output
    // request too) or marks. Nothing it was sent ran.
    if (between_checks)
        fact.kind = Kind::between_checks;
    else if (probing && ending.exit_status == 1)
        fact.kind = Kind::refused_extension;
    else if (sent.empty())
        fact.kind = Kind::before_work;
    return fact;
}

}  // namespace vyra_driver
