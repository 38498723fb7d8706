#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {

// Fills `addresses` with the return addresses of the current stack, innermost first, leaving
// out the `skip` innermost frames of the caller (0: the caller's own frame comes first).
// Needs neither heap nor debug information. Returns how many were stored.
[[gnu::noinline]] std::size_t captureStack(std::span<std::uintptr_t> addresses,
                                           std::size_t skip = 0);

struct StackTraceOptions {
    // The first address is the faulting instruction itself rather than a return address.
    bool first_is_exact = false;
    // Whether names may be demangled with the heap (see appendDemangled).
    bool may_allocate = true;
};

// Writes one line per source frame, innermost first:
//     "    at {function} ({file}:{line}) [0x{address}]"
// Frames inlined at an address say "[inlined]" instead of the address; unknown parts are
// "???"; the runner's frames below the user's are folded (RunnerFrames). Allocates nothing
// itself.
void writeStackTrace(std::span<const std::uintptr_t> addresses, TextSink sink,
                     StackTraceOptions options = {});

// Captures and writes the current stack, starting at the caller (after `skip` more frames).
[[gnu::noinline]] void writeCurrentStackTrace(TextSink sink, std::size_t skip = 0,
                                              bool may_allocate = true);

// The frames of the check runner below the user's code (the run loop that called the check,
// main, the C library's start-up) are no concern of a check's author: a stack shows them as one
// line, "    ... 9 frames of the check runner". Frames of the runner above the user's code (the
// runner's own fault) stay. VYRA_FULL_STACKS=1 in the environment shows every frame.
class RunnerFrames {
public:
    RunnerFrames();
    // Whether the frames at one address are folded into the line; counts them if so.
    bool folds(const PcFrames& frames);
    // Appends the line for the frames folded since the last call, if any.
    void flush(TextBuffer& out);

private:
    bool show_all_;
    bool below_user_ = false;
    std::size_t folded_ = 0;
};

// Appends the frame lines for one code address to `out` (the writer's building block, also
// used by the leak report). `lookup_pc` is the address resolved, `shown` the one printed. With
// `runner_frames`, the runner's frames below the user's are folded (flush it after the last).
void appendFrameLines(TextBuffer& out, std::uintptr_t lookup_pc, std::uintptr_t shown,
                      bool may_allocate, RunnerFrames* runner_frames = nullptr);

// Whether VYRA_FULL_STACKS=1 asks for every frame; read once, at the first call (start-up
// calls it, so that a signal handler never reads the environment).
bool fullStacksWanted();

}  // namespace vyra_runner
