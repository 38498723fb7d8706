#pragma once

// What the run loop tells whoever reports a run: the terminal lines, the progress display and
// the server-mode reply are each one Reporter (runner/reporters/).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "runner/run_summary.hpp"

namespace vyra_runner {

// The check that runs: its 0-based registry index, the registry's size and its full name.
struct CheckInfo {
    std::size_t index = 0;
    std::size_t count = 0;
    std::string_view name;
};

// How the body ended: passed, skipped or failed (the other endings are a driver's) and, for a
// failure, the error result's name.
struct CheckResult {
    CheckEnding verdict = CheckEnding::passed;
    std::string_view error;
};

// How the whole check ended, once its services are closed.
struct CheckOutcome {
    CheckResult result;
    bool leaked = false;
    std::uint64_t errors_logged = 0;  // error-level log messages during the check
};

// Events in the order of a run. checkBodyReturned comes before the error return trace and the
// close of the check's services (whose leak reports go to standard error), checkEnded after.
class Reporter {
public:
    virtual void runStarting(std::size_t /*check_count*/) {}
    virtual void checkStarting(const CheckInfo& /*check*/) {}
    virtual void checkBodyReturned(const CheckInfo& /*check*/, const CheckResult& /*result*/) {}
    virtual void checkEnded(const CheckInfo& /*check*/, const CheckOutcome& /*outcome*/) {}
    virtual void runEnded(const RunTotals& /*totals*/) {}

protected:
    ~Reporter() = default;
};

// Passes every event to several reporters, in the order given.
class ReporterList final : public Reporter {
public:
    explicit ReporterList(std::initializer_list<Reporter*> reporters);

    void runStarting(std::size_t check_count) override;
    void checkStarting(const CheckInfo& check) override;
    void checkBodyReturned(const CheckInfo& check, const CheckResult& result) override;
    void checkEnded(const CheckInfo& check, const CheckOutcome& outcome) override;
    void runEnded(const RunTotals& totals) override;

private:
    static constexpr std::size_t capacity = 4;
    Reporter* reporters_[capacity] = {};
    std::size_t size_ = 0;

    std::span<Reporter* const> all() const { return {reporters_, size_}; }
};

}  // namespace vyra_runner
