#include "runner/error_trace_recorder.hpp"

#include <array>

#include "runner/expect.hpp"

namespace vyra_runner {
namespace {

// Only the main thread runs checks, so the trace needs no lock.
struct ErrorTrace {
    std::array<ErrorTraceEntry, error_trace_capacity> entries{};
    std::size_t size = 0;
    std::uint64_t dropped = 0;
};

ErrorTrace trace;

}  // namespace

std::span<const ErrorTraceEntry> errorTraceEntries() {
    return {trace.entries.data(), trace.size};
}

std::uint64_t errorTraceDropped() {
    return trace.dropped;
}

void clearErrorTrace() {
    trace.size = 0;
    trace.dropped = 0;
}

void recordErrorReturn(std::uintptr_t return_address, std::uint_least32_t column) {
    if (trace.size < trace.entries.size()) {
        trace.entries[trace.size++] = {return_address, column};
    } else if (trace.dropped != UINT64_MAX) {
        ++trace.dropped;
    }
}

void noteErrorReturn(std::uint_least32_t column) {
    recordErrorReturn(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), column);
}

}  // namespace vyra_runner
