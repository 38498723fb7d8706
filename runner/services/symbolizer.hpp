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

// The source file's path as the debug information means it. The DWARF 5 line tables that clang
// writes name the main file by its absolute path in the compilation directory's entry, and
// libbacktrace joins the two into "<build dir>//<absolute path>"; this gives the absolute path
// (a pointer into `joined`) when `joined` holds "//" and names no file that exists, and
// `joined` otherwise. No heap, no lock: safe in a signal handler.
const char* sourcePath(const char* joined);

// Whether the module at `path` is one of the system's libraries (the C and C++ runtime, under
// /lib and /usr/lib) or the vDSO: its frames are named by their exported symbols, and its debug
// information, however much is installed, is never read.
bool systemModule(const char* path);

// Why the executable's debug information cannot be used, or empty when it can.
std::string_view debugInfoProblem();

// Appends the readable form of a linkage name; a name that is not mangled is appended as it
// is. With `may_allocate` false the heap is never touched: where no allocation-free demangler
// is linked in (libstdc++ as a shared library) the name then stays mangled.
void appendDemangled(TextBuffer& out, const char* name, bool may_allocate);

}  // namespace vyra_runner
