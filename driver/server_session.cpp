#include "driver/server_session.hpp"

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
