#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runner/services/text_sink.hpp"

namespace vyra_runner {

// One place through which an error result passed: the return address of the call that
// recorded it and the source column of that call.
struct ErrorTraceEntry {
    std::uintptr_t return_address = 0;
    std::uint32_t column = 0;
};

// The most entries an error return trace holds and writes.
inline constexpr std::size_t error_trace_capacity = 32;

// Where a code address lies in the source.
struct CodeLocation {
    std::string_view file;
    unsigned line = 0;
    const char* function = nullptr;  // linkage name, demangled when written
};

// Turns code addresses into source locations; the trace printer takes one so that it can be
// tried without debug information.
class LocationResolver {
public:
    // Why no address can be resolved, or empty when they can.
    virtual std::string_view unavailableReason() = 0;
    // The location of the instruction at `pc`; false when that address is unknown.
    virtual bool locate(std::uintptr_t pc, CodeLocation& out) = 0;

protected:
    ~LocationResolver() = default;
};

// The resolver over the executable's own debug information (innermost inlined frame).
LocationResolver& debugInfoResolver();

// Writes the trace, one line per entry (at most error_trace_capacity):
//     "{file}:{line}:{column}: 0x{return address} in {function}\n"
// then, when entries were left out (`dropped` plus those beyond the capacity),
//     "({n} more locations were left out of the trace)\n"
// When the resolver cannot resolve anything, one line takes the trace's place:
//     "unable to write the error return trace: {reason}\n"
// Writes nothing for an empty trace.
void writeErrorReturnTrace(std::span<const ErrorTraceEntry> entries, std::uint64_t dropped,
                           TextSink sink, LocationResolver& resolver = debugInfoResolver());

}  // namespace vyra_runner
