/*
 * Checks which messages a Logger passes to its sink, how they are laid out, and how errors are
 * counted. The logger gets the fixture's collect function and the fixture itself as context, so
 * each write ends up in the fixture's string and call counter. GoogleTest builds a new fixture for
 * each test, so text, threshold and error count start afresh.
 */
#include "runner/services/logging.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using vyra_runner::Logger;
using vyra_runner::LogLevel;

// A logger whose written messages collect in a string.
class LoggerTest : public ::testing::Test {
protected:
    static void collect(void* context, std::span<const std::string_view> pieces) {
        // One message may come as several pieces. The call is counted once, outside the loop, so
        // sink_calls counts writes, not pieces.
        auto& self = *static_cast<LoggerTest*>(context);
        ++self.sink_calls;
        for (const std::string_view piece : pieces)
            self.written += piece;
    }

    std::string written;
    int sink_calls = 0;
    // Declared after the members that collect changes, so they are built before the logger and
    // destroyed after it.
    Logger log{{collect, this}};
};

TEST_F(LoggerTest, WritesScopeLevelAndMessageInOneWrite) {
    log.log(LogLevel::err, "gpa", "memory address 0x10 leaked (8 bytes):");
    log.log(LogLevel::warn, "runner", "slow");
    EXPECT_EQ(written,
              "[gpa] (err): memory address 0x10 leaked (8 bytes):\n"
              "[runner] (warn): slow\n");
    EXPECT_EQ(sink_calls, 2);
}

TEST_F(LoggerTest, WritesOnlyAtOrBelowTheThreshold) {
    const LogLevel levels[] = {LogLevel::err, LogLevel::warn, LogLevel::info, LogLevel::debug};
    for (const LogLevel threshold : levels) {
        log.setThreshold(threshold);
        for (const LogLevel level : levels) {
            written.clear();
            log.log(level, "s", "m");
            // The numeric order decides, with err lowest: under warn, err and warn are written,
            // while info and debug are dropped.
            const bool expected = static_cast<int>(level) <= static_cast<int>(threshold);
            EXPECT_EQ(!written.empty(), expected)
                << vyra_runner::logLevelName(level) << " under threshold "
                << vyra_runner::logLevelName(threshold);
            if (expected) {
                EXPECT_EQ(written,
                          "[s] (" + std::string{vyra_runner::logLevelName(level)} + "): m\n");
            }
        }
    }
}

TEST_F(LoggerTest, CountsEveryErrorWhateverTheThresholdAndNothingElse) {
    EXPECT_EQ(log.threshold(), LogLevel::warn);  // a fresh logger
    log.log(LogLevel::warn, "s", "m");
    log.log(LogLevel::info, "s", "m");
    log.log(LogLevel::debug, "s", "m");
    EXPECT_EQ(log.errorCount(), 0u);
    log.log(LogLevel::err, "s", "m");
    // No threshold can hide an error; the count goes up all the same.
    log.setThreshold(LogLevel::err);
    log.log(LogLevel::err, "s", "m");
    EXPECT_EQ(log.errorCount(), 2u);
    log.resetErrorCount();
    EXPECT_EQ(log.errorCount(), 0u);
}

TEST_F(LoggerTest, ErrorCountSaturates) {
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    // Starting one below the maximum, the first error reaches it; a plain increment for the second
    // would wrap to 0.
    log.setErrorCount(most - 1);
    log.log(LogLevel::err, "s", "m");
    EXPECT_EQ(log.errorCount(), most);
    log.log(LogLevel::err, "s", "m");
    EXPECT_EQ(log.errorCount(), most);
}

}  // namespace
