#include "driver/run_loop.hpp"

#include <algorithm>
#include <deque>
#include <string>

namespace vyra_driver {

using Kind = SchedulerCommand::Kind;

bool RunLoop::carryOut(SchedulerCommands commands) {
    std::deque<SchedulerCommand> queue(commands.begin(), commands.end());
    std::vector<vyra_protocol::Request> unsent;  // for the server in `unsent_slot`
    std::size_t unsent_slot = 0;
    const auto flush = [&] {
        if (unsent.empty()) return;
        port_.send(unsent_slot, unsent);
        unsent.clear();
    };
    while (!queue.empty() && !state_.failed()) {
        const SchedulerCommand command = queue.front();
        queue.pop_front();
        // Requests queued for a server leave together, in one write, before anything else
        // happens to any server.
        if (command.kind == Kind::send) {
            unsent_slot = command.slot;
            unsent.push_back(command.request);
            if (!queue.empty() && queue.front().kind == Kind::send &&
                queue.front().slot == command.slot)
                continue;
        }
        flush();
        if (command.kind == Kind::send) continue;
        const SchedulerCommands more = execute(command);
        queue.insert(queue.begin(), more.begin(), more.end());
    }
    flush();
    return !state_.failed();
}

bool RunLoop::run(const std::function<bool()>& done, const std::function<void()>& on_tick,
                  Clock::duration max_wait) {
    while (!done()) {
        if (!noticeInterrupt()) return false;
        if (done()) break;
        if (on_tick) on_tick();
        if (state_.failed()) return false;
        if (state_.waitingSlots().empty()) {
            state_.noServerLeft();
            return false;
        }
        if (!serviceReady(std::min(state_.nearestDeadline(), port_.now() + max_wait))) return false;
        // Before any time limit is applied, every reply already on its way is read: time the
        // driver spent elsewhere never counts against a check.
        // The limits are then judged at the time up to which the servers were read.
        const Clock::time_point read_up_to = port_.now();
        if (state_.nearestDeadline() <= read_up_to && !serviceReady(read_up_to)) return false;
        if (!carryOut(state_.deadlinesPassed(read_up_to))) return false;
    }
    return true;
}

// Once a signal interrupted the run: nothing more starts, the servers end, and the checks they
// ran are reported as interrupted. False when the run cannot report (while listing).
bool RunLoop::noticeInterrupt() {
    if (interrupt_seen_) return true;
    const std::string why = port_.interruption();
    if (why.empty()) return true;
    interrupt_seen_ = true;
    return carryOut(state_.interrupt(why));
}

SchedulerCommands RunLoop::execute(const SchedulerCommand& command) {
    const std::size_t slot = command.slot;
    if (generation_.size() < state_.slotCount()) {
        generation_.resize(state_.slotCount());
        out_ended_.resize(state_.slotCount());
    }
    switch (command.kind) {
        case Kind::start_server: {
            std::string error;
            if (!port_.start(slot, error)) {
                state_.fail(error);
                return {};
            }
            generation_[slot] = ++servers_started_;
            out_ended_[slot] = false;
            return state_.serverStarted(slot, port_.now());
        }
        case Kind::send:  // carryOut gathers and writes them
            return {};
        case Kind::retire:
            // Told to exit, the server goes without the driver waiting for it.
            port_.retire(slot);
            generation_[slot] = 0;
            return {};
        case Kind::end_lost:
            // Only a server that closed its output, and so is on its way out, gets a moment to
            // end by itself and tell how.
            return endServer(slot, out_ended_[slot], false);
        case Kind::end_timed_out:
            return endServer(slot, false, true);
        case Kind::report:
            on_report_(command.outcome);
            return {};
    }
    return {};
}

// Ends the slot's server with whatever its checks started: what it wrote before is in its
// pipes, and nothing it queued runs. Its standard error is read to what is there (nothing is
// waited for, since a descendant may hold the pipe open), and the state hears of its end.
SchedulerCommands RunLoop::endServer(std::size_t slot, bool grace, bool timed_out) {
    ServerEnding ending = port_.end(slot, grace);
    SchedulerCommands commands = readErr(slot);
    port_.release(slot);
    generation_[slot] = 0;
    if (timed_out) ending = {.text = "was killed"};
    SchedulerCommands more = state_.serverEnded(slot, ending, port_.now());
    commands.insert(commands.end(), more.begin(), more.end());
    return commands;
}

// Waits for the servers, up to `until`, and handles what they wrote and which of them ended;
// false when the whole run must stop.
bool RunLoop::serviceReady(Clock::time_point until) {
    std::vector<std::size_t> ready;
    if (!port_.wait(state_.waitingSlots(), until, ready)) {
        state_.fail("poll failed");
        return false;
    }
    if (generation_.size() < state_.slotCount()) {
        generation_.resize(state_.slotCount());
        out_ended_.resize(state_.slotCount());
    }
    for (const std::size_t slot : ready)
        if (generation_[slot] != 0 && !service(slot)) return false;
    // A server that ended is handled after all it wrote: its replies first, then its end.
    for (const std::size_t slot : state_.waitingSlots()) {
        if (generation_[slot] == 0 || !port_.ended(slot)) continue;
        const std::uint64_t server = generation_[slot];
        if (!service(slot)) return false;
        // What it wrote may have ended it already, and a new server may have its slot.
        if (generation_[slot] != server) continue;
        if (!carryOut(endServer(slot, false, false))) return false;
    }
    return true;
}

// Reads one server's streams; false when the whole run must stop.
bool RunLoop::service(std::size_t slot) {
    // Standard output is read first and handled last: a check writes its output (and its mark)
    // before its reply, so what came before each reply read is on standard error by the time
    // that is read, and it reaches the state before the reply.
    std::vector<std::byte> out;
    const bool open = port_.readOut(slot, out);
    if (!open) out_ended_[slot] = true;
    const std::uint64_t server = generation_[slot];
    if (!carryOut(readErr(slot))) return false;
    // Marks can finish the server's last checks, and the server retires with them.
    if (generation_[slot] != server) return true;
    return carryOut(state_.stdoutBytes(slot, out, !open, port_.now()));
}

SchedulerCommands RunLoop::readErr(std::size_t slot) {
    SchedulerCommands commands;
    port_.readErr(slot, [&](std::string_view bytes) {
        const SchedulerCommands more = state_.stderrBytes(slot, bytes, port_.now());
        commands.insert(commands.end(), more.begin(), more.end());
    });
    return commands;
}

}  // namespace vyra_driver
