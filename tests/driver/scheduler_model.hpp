#pragma once

// The driver's scheduler (driver/scheduler_state.hpp) run against simulated check servers on a
// simulated clock, and checked against what a run must come to: every selected check reported
// exactly once per round, with the verdict and the output of the one run of it that ended it,
// and no check run twice. Every choice (jobs, protocol version, the checks' behaviour and
// times, slow starts, the order in which ready servers are read, how their bytes are split)
// comes from a Choices, so that a seeded generator or a fuzzer's bytes drive it.

#include <cstdint>
#include <string>

namespace scheduler_model {

class Choices {
public:
    // A number below `bound` (bound > 0).
    virtual std::uint32_t below(std::uint32_t bound) = 0;

protected:
    ~Choices() = default;
};

// Runs one scenario of one to three rounds; empty when the scheduler did what the model says,
// otherwise what went wrong, with the scenario's events.
std::string runScenario(Choices& choices);

}  // namespace scheduler_model
