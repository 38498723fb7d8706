#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "runner/services/text_sink.hpp"

namespace vyra_runner {

enum class LogLevel : std::uint8_t { err = 0, warn = 1, info = 2, debug = 3 };

// "err", "warn", "info", "debug".
std::string_view logLevelName(LogLevel level);

// Leveled log messages with a threshold, and the count of error-level messages.
class Logger {
public:
    explicit Logger(TextSink sink = fdSink(2)) : sink_(sink) {}

    // Where written messages go. Set it before any other thread logs.
    void setSink(TextSink sink) { sink_ = sink; }

    void setThreshold(LogLevel level) { threshold_.store(level, std::memory_order_relaxed); }
    LogLevel threshold() const { return threshold_.load(std::memory_order_relaxed); }

    // An error-level message counts whatever the threshold; a message at or below the
    // threshold is written as "[{scope}] ({level}): {message}\n" in one call of the sink.
    void log(LogLevel level, std::string_view scope, std::string_view message);

    // Error-level messages logged so far, saturating at the largest value.
    std::uint64_t errorCount() const { return error_count_.load(std::memory_order_relaxed); }
    void setErrorCount(std::uint64_t count) {
        error_count_.store(count, std::memory_order_relaxed);
    }
    void resetErrorCount() { setErrorCount(0); }

private:
    TextSink sink_;
    std::atomic<LogLevel> threshold_{LogLevel::warn};
    std::atomic<std::uint64_t> error_count_{0};
};

// The process-wide logger that checks and services use; writes to fd 2 until given a sink.
Logger& logger();

inline void log(LogLevel level, std::string_view scope, std::string_view message) {
    logger().log(level, scope, message);
}

}  // namespace vyra_runner
