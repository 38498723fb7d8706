#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/services/text_buffer.hpp"

namespace vyra_runner {

// One source-level frame at a code address.
struct SourceFrame {
    const char* file = nullptr;  // null when the address has no line information
    unsigned line = 0;
    const char* function = nullptr;  // linkage (possibly mangled) name; null when unknown
};

// All frames at one code address. Inlined calls give several: the innermost first, the
// function whose machine code holds the address last.
struct PcFrames {
    static constexpr std::size_t capacity = 16;
    std::array<SourceFrame, capacity> frames;
    std::size_t count = 0;
};

// Creates the process-wide reader of the executable's own debug information. Call it at
// start-up: the reader's memory then comes from mmap only and later lookups need no heap.
// It opens no file yet; the executable is read at the first lookup.
void initSymbolizer();

// Resolves the instruction at `pc`: at least one frame, whose parts may be unknown. The
// function that holds the code is named by its symbol where the debug information has only
// a bare name or none. Returns false when the debug information could not be read;
// debugInfoProblem() then gives the reason. The strings stay valid for the process.
bool resolvePc(std::uintptr_t pc, PcFrames& out);

// Why the executable's debug information cannot be used, or empty when it can.
std::string_view debugInfoProblem();

// Appends the readable form of a linkage name; a name that is not mangled is appended as it
// is. With `may_allocate` false the heap is never touched: where no allocation-free demangler
// is linked in (libstdc++ as a shared library) the name then stays mangled.
void appendDemangled(TextBuffer& out, const char* name, bool may_allocate);

}  // namespace vyra_runner
