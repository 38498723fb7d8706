#include "runner/logged_errors.hpp"

#include <atomic>

namespace vyra_runner {
namespace {

// Atomic because a log message may come from another thread than the one running checks.
std::atomic<std::uint64_t> logged_errors{0};

}  // namespace

std::uint64_t loggedErrorCount() {
    return logged_errors.load(std::memory_order_relaxed);
}

void countLoggedError() {
    std::uint64_t current = logged_errors.load(std::memory_order_relaxed);
    while (current != UINT64_MAX &&
           !logged_errors.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
    }
}

void resetLoggedErrorCount() {
    logged_errors.store(0, std::memory_order_relaxed);
}

}  // namespace vyra_runner
