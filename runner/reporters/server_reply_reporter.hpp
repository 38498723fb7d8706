#pragma once

#include "protocol/byte_streams.hpp"
#include "protocol/replies.hpp"
#include "runner/reporter.hpp"

namespace vyra_runner {

// The run-result reply of server mode: when a check has ended, its outcome goes to `replies`
// as one run-result message. What the check wrote stays on standard error for the driver.
class ServerReplyReporter final : public Reporter {
public:
    explicit ServerReplyReporter(vyra_protocol::ByteSink& replies) : replies_(replies) {}

    void checkEnded(const CheckInfo& check, const CheckOutcome& outcome) override;

    // False once a reply could not be written.
    bool written() const { return written_; }

private:
    vyra_protocol::ByteSink& replies_;
    bool written_ = true;
};

// The run-result message that reports `outcome` of the check at `check.index`.
vyra_protocol::RunResult runResultOf(const CheckInfo& check, const CheckOutcome& outcome);

}  // namespace vyra_runner
