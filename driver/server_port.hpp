#pragma once

// What the driver's run loop (driver/run_loop.hpp) needs of the world: check servers it can
// start, write to, read from, end, and a clock. driver/scheduler.cpp implements it with
// processes and poll(2); the scheduler's model test implements it with simulated servers on a
// simulated clock, so that both run the same loop.

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/server_session.hpp"
#include "protocol/requests.hpp"

namespace vyra_driver {

class ServerPort {
public:
    using Clock = std::chrono::steady_clock;

    virtual Clock::time_point now() = 0;
    // Starts a server in `slot`; false, with `error` set, when it cannot be started.
    virtual bool start(std::size_t slot, std::string& error) = 0;
    // Writes the requests to the slot's server together; a server that ended is seen through
    // its process, not here.
    virtual void send(std::size_t slot, std::span<const vyra_protocol::Request> requests) = 0;
    // Tells the slot's server to exit and lets it go without waiting for it.
    virtual void retire(std::size_t slot) = 0;
    // Waits until one of `slots` has something to read or has ended, the run is interrupted, or
    // `until`. Fills `ready` with the slots that have something, in the order to read them;
    // false when waiting itself failed.
    virtual bool wait(std::span<const std::size_t> slots, Clock::time_point until,
                      std::vector<std::size_t>& ready) = 0;
    // Appends what arrived on the server's standard output; false once that stream has ended.
    virtual bool readOut(std::size_t slot, std::vector<std::byte>& bytes) = 0;
    // Gives `keep` what arrived on the server's standard error, piece by piece.
    virtual void readErr(std::size_t slot, const std::function<void(std::string_view)>& keep) = 0;
    // Whether the server's process has ended (what it wrote may still wait to be read).
    virtual bool ended(std::size_t slot) = 0;
    // Ends the server, at once or (`grace`) after a moment to end by itself, and returns how it
    // ended; what it wrote on standard error stays readable until release().
    virtual ServerEnding end(std::size_t slot, bool grace) = 0;
    // Lets go of an ended server, and of whatever its checks left behind.
    virtual void release(std::size_t slot) = 0;
    // Why the run was interrupted ("interrupted by SIGINT"), or nothing.
    virtual std::string interruption() = 0;

protected:
    ~ServerPort() = default;
};

}  // namespace vyra_driver
