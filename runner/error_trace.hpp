#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vyra_runner {

// One code location through which an error result was passed back: the return address of the
// call to noteErrorReturn() and the source column of that call.
struct ErrorTraceEntry {
    std::uintptr_t return_address;
    std::uint_least32_t column;
};

inline constexpr std::size_t kErrorTraceCapacity = 32;

// The running check's error return trace, oldest entry first (the failing primitive, then each
// caller that passed the error on). Entries beyond the capacity are only counted.
std::span<const ErrorTraceEntry> errorTraceEntries();
std::uint64_t errorTraceDropped();
void clearErrorTrace();

// Appends one entry; noteErrorReturn() (runner/check.hpp) calls this with its return address.
void recordErrorReturn(std::uintptr_t return_address, std::uint_least32_t column);

}  // namespace vyra_runner
