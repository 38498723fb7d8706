#pragma once

// The loop that carries out SchedulerState's commands through a ServerPort and feeds the state
// what the servers write, how they end, and the time. The driver runs it over processes; the
// scheduler's model test and fuzz target run it over simulated servers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "driver/scheduler_state.hpp"
#include "driver/server_port.hpp"

namespace vyra_driver {

class RunLoop {
public:
    using Clock = ServerPort::Clock;
    using Report = std::function<void(std::size_t outcome)>;

    RunLoop(SchedulerState& state, ServerPort& port, Report on_report)
        : state_(state), port_(port), on_report_(std::move(on_report)) {}

    // Carries out `commands` and every command that they lead to; false when the run failed.
    bool carryOut(SchedulerCommands commands);
    // Serves the servers until `done` (or the run fails: false). `on_tick` is called on every
    // turn, at least every `max_wait`.
    bool run(const std::function<bool()>& done, const std::function<void()>& on_tick = {},
             Clock::duration max_wait = std::chrono::seconds(60));

private:
    bool noticeInterrupt();
    SchedulerCommands execute(const SchedulerCommand& command);
    bool serviceReady(Clock::time_point until);
    bool service(std::size_t slot);
    [[nodiscard]] SchedulerCommands readErr(std::size_t slot);
    SchedulerCommands endServer(std::size_t slot, bool grace, bool timed_out);

    SchedulerState& state_;
    ServerPort& port_;
    Report on_report_;
    std::vector<std::uint64_t> generation_;  // of the server in each slot: a new one differs
    std::vector<bool> out_ended_;            // the slot's server closed its standard output
    std::uint64_t servers_started_ = 0;
    bool interrupt_seen_ = false;
};

}  // namespace vyra_driver
