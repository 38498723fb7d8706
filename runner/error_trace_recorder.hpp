#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// ErrorTraceEntry and error_trace_capacity are shared with the trace printer.
#include "runner/services/error_trace_writer.hpp"

namespace vyra_runner {

// The running check's error return trace, oldest entry first (the failing primitive, then each
// caller that passed the error on). Entries beyond error_trace_capacity are only counted.
std::span<const ErrorTraceEntry> errorTraceEntries();
std::uint64_t errorTraceDropped();
void clearErrorTrace();

// Appends one entry; noteErrorReturn() (runner/check.hpp) calls this with its return address.
void recordErrorReturn(std::uintptr_t return_address, std::uint_least32_t column);

}  // namespace vyra_runner
