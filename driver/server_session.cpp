#include "driver/server_session.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vyra_driver {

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
            return {.kind = Kind::foreign};
        if (have < token.size()) return {.kind = Kind::need_more};
        rest = rest.subspan(token.size());
    }
    const vyra_protocol::ParsedReply reply = vyra_protocol::parseReply(rest, version);
    switch (reply.status) {
        case vyra_protocol::ParseStatus::need_more:
            return {.kind = Kind::need_more};
        case vyra_protocol::ParseStatus::malformed:
            return {.kind = framed ? Kind::foreign : Kind::malformed};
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

}  // namespace vyra_driver
