/*
 * Keeps the trace in one fixed global array; the span given to readers views that array directly,
 * so entries recorded after a clear overwrite what an earlier span shows.
 */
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

ErrorTrace g_trace;

}  // namespace

std::span<const ErrorTraceEntry> errorTraceEntries() {
    return {g_trace.entries.data(), g_trace.size};
}

std::uint64_t errorTraceDropped() {
    return g_trace.dropped;
}

void clearErrorTrace() {
    g_trace.size = 0;
    g_trace.dropped = 0;
}

void recordErrorReturn(std::uintptr_t return_address, std::uint_least32_t column) {
    if (g_trace.size < g_trace.entries.size()) {
        g_trace.entries[g_trace.size++] = {return_address, column};
    } else if (g_trace.dropped != UINT64_MAX) {
        // Stops at the maximum, since wrapping to 0 would read as nothing dropped.
        ++g_trace.dropped;
    }
}

void noteErrorReturn(std::uint_least32_t column) {
    // Level 0 is this function's own return address, which lies in its caller only because the
    // declaration forbids inlining.
    recordErrorReturn(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), column);
}

}  // namespace vyra_runner
