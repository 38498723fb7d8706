#pragma once

// Server mode: answers a build driver's requests on one file descriptor with replies on
// another, until told to exit. The runner fills in the hooks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/byte_streams.hpp"
#include "protocol/wire.hpp"

namespace vyra_server {

class ServerHooks {
public:
    virtual std::size_t checkCount() = 0;
    // The full name of a check; index < checkCount().
    virtual std::string_view checkName(std::size_t index) = 0;
    // Runs one check as terminal mode does: fresh allocator, log threshold "warn", logged-error
    // count reset to 0 beforehand; then writes its run-result reply to `replies`. False when the
    // reply could not be written. index < checkCount().
    virtual bool run(std::size_t index, vyra_protocol::ByteSink& replies) = 0;
    // The toolchain announced in the version reply.
    virtual std::string_view toolchainVersion() = 0;
    // The protocol version announced in the version reply; run() writes its replies in it.
    virtual std::uint32_t protocolVersion() { return vyra_protocol::served_protocol_version; }
    // Whether the mark-output request is served (an older runner refuses it as an unknown kind).
    virtual bool servesMarks() { return true; }
    // Whether the session request is served (an older runner refuses it as an unknown kind).
    virtual bool servesSessions() { return true; }
    // Writes text to the runner's own standard error (the one message server mode writes by
    // itself, and the mark after each check's output once the driver has asked for marks),
    // wherever the checks have pointed descriptor 2.
    virtual void writeError(std::string_view text) = 0;
    // A fatal stop: the runner's panic. Never returns.
    [[noreturn]] virtual void fatal(std::string_view message) = 0;

protected:
    ~ServerHooks() = default;
};

// The message of the fatal stop on a failure of the protocol itself.
inline constexpr std::string_view protocol_failure_message = "internal test runner failure";
inline constexpr std::string_view fuzzing_unsupported_message =
    "fuzzing is not supported by this test runner";
// A process forked by a check that returns from the check ends with this status (neither a
// check's nor the runner's, nor a shell's 126 or 127) after this line on standard error.
inline constexpr int forked_child_status = 125;
inline constexpr std::string_view forked_child_message =
    "check runner: a process forked by the check returned from it; it ended with status 125\n";

// Announces the version, then serves requests from in_fd until an exit request (returns 0),
// the end of input between two messages (returns 0) or an unsupported request (writes
// "unsupported message: {x}\n" and returns 1). Every other way out is hooks.fatal().
int serve(int in_fd, int out_fd, ServerHooks& hooks);

}  // namespace vyra_server
