/*
 * Counts error messages and passes those within the threshold to a sink, through one shared logger
 * made on first use.
 */
#include "runner/services/logging.hpp"

#include <limits>

namespace vyra_runner {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::err:
            return "err";
        case LogLevel::warn:
            return "warn";
        case LogLevel::info:
            return "info";
        case LogLevel::debug:
            return "debug";
    }
    return "unknown";
}

void Logger::log(LogLevel level, std::string_view scope, std::string_view message) {
    if (level == LogLevel::err) {
        std::uint64_t count = error_count_.load(std::memory_order_relaxed);
        // A failed exchange reloads `count`, so the maximum is checked before each try and the
        // counter cannot wrap.
        while (count != std::numeric_limits<std::uint64_t>::max() &&
               !error_count_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        }
    }
    // Larger is less severe: at warn (1), info (2) is dropped and err (0) passes.
    if (static_cast<std::uint8_t>(level) > static_cast<std::uint8_t>(threshold())) return;
    sink_({"[", scope, "] (", logLevelName(level), "): ", message, "\n"});
}

Logger& logger() {
    static Logger instance;
    return instance;
}

}  // namespace vyra_runner
