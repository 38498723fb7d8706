/*
 * Collects the return addresses of the current stack and turns addresses into text lines for a
 * sink. The two halves are separate: captureStack only walks the stack, and writeStackTrace later
 * resolves each address through the symbolizer. One RunnerFrames accompanies a whole trace, since
 * folding a frame depends on the frames seen before it. Addresses must therefore come innermost
 * first, and flush has to follow the last one.
 */
#include "runner/services/stack_trace.hpp"

#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

struct Capture {
    std::span<std::uintptr_t> addresses;
    std::size_t skip;
    std::size_t count = 0;
};

// The unwinder calls this for one frame after another, from the innermost outwards;
// _URC_END_OF_STACK ends the walk, here at a zero address or once the span is full.
_Unwind_Reason_Code onUnwindFrame(_Unwind_Context* context, void* data) {
    auto* capture = static_cast<Capture*>(data);
    int before_instruction = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (ip == 0) return _URC_END_OF_STACK;
    if (capture->skip > 0) {
        --capture->skip;
        return _URC_NO_REASON;
    }
    // Checked after the skipping, so that skipped frames take no slot in the span.
    if (capture->count == capture->addresses.size()) return _URC_END_OF_STACK;
    capture->addresses[capture->count++] = ip;
    return _URC_NO_REASON;
}

}  // namespace

std::size_t captureStack(std::span<std::uintptr_t> addresses, std::size_t skip) {
    // The first frame the unwinder reports is this function's own.
    Capture capture{addresses, skip + 1};
    // The result is ignored: stopping at a full span makes the unwinder report an error, yet count
    // is right in either case.
    _Unwind_Backtrace(onUnwindFrame, &capture);
    return capture.count;
}

bool fullStacksWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("VYRA_FULL_STACKS");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return wanted;
}

namespace {

bool startsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const char* text, std::string_view suffix) {
    return text != nullptr && std::string_view(text).ends_with(suffix);
}

// The function that holds the code: the runner's own (namespaces vyra_runner and vyra_server,
// its server loop, by their linkage names), the runner's main, or the C library's start-up.
bool runnersFrame(const PcFrames& frames) {
    // Frames inlined into the holder don't matter here. The index needs a count of at least 1,
    // which folds() checks before it asks.
    const SourceFrame& holder = frames.frames[frames.count - 1];
    const char* name = holder.function;
    // 11 is the length of each namespace name in the mangled form; _ZNK begins const member
    // functions and _ZZN entities local to a function, such as lambdas.
    for (const char* runner : {"_ZN11vyra_runner", "_ZNK11vyra_runner", "_ZZN11vyra_runner",
                               "_ZN11vyra_server", "_ZNK11vyra_server", "_ZZN11vyra_server"})
        if (startsWith(name, runner)) return true;
    if (name != nullptr && std::strcmp(name, "main") == 0)
        return endsWith(holder.file, "runner/registered_main.cpp") ||
               endsWith(holder.file, "runner/main.cpp");
    // Below the user's code, a frame known by nothing at all is the C library's start-up (a
    // local symbol of a shared C library, whose tables the reader does not load).
    if (name == nullptr && holder.file == nullptr) return true;
    return startsWith(name, "__libc_start") ||
           (name != nullptr && std::strcmp(name, "_start") == 0);
}

bool usersFrame(const PcFrames& frames) {
    // A file is required, so a frame without line information, such as a system library's, does
    // not count as the start of the user's code.
    return frames.frames[frames.count - 1].file != nullptr && !runnersFrame(frames);
}

}  // namespace

RunnerFrames::RunnerFrames() : show_all_(fullStacksWanted()) {}

bool RunnerFrames::folds(const PcFrames& frames) {
    if (show_all_ || frames.count == 0) return false;
    if (below_user_ && runnersFrame(frames)) {
        ++folded_;
        return true;
    }
    // Once set, this stays set for the rest of the trace. For the frames runner, user, runner,
    // runner the first is shown, the second sets it, and the last two are folded, which leaves
    // folded_ at 2.
    below_user_ = below_user_ || usersFrame(frames);
    return false;
}

void RunnerFrames::flush(TextBuffer& out) {
    if (folded_ == 0) return;
    out.append("    ... ").appendDecimal(folded_);
    out.append(folded_ == 1 ? " frame of the check runner\n" : " frames of the check runner\n");
    folded_ = 0;
}

void appendFrameLines(TextBuffer& out, std::uintptr_t lookup_pc, std::uintptr_t shown,
                      bool may_allocate, RunnerFrames* runner_frames) {
    PcFrames frames;
    if (!resolvePc(lookup_pc, frames) || frames.count == 0) {
        if (runner_frames != nullptr) runner_frames->flush(out);
        out.append("    at ??? [0x").appendHex(shown).append("]\n");
        return;
    }
    if (runner_frames != nullptr) {
        // A folded frame only raises the count; a frame that is shown flushes first, so that the
        // count line stands where the folded frames were.
        if (runner_frames->folds(frames)) return;
        runner_frames->flush(out);
    }
    for (std::size_t i = 0; i < frames.count; ++i) {
        const SourceFrame& frame = frames.frames[i];
        out.append("    at ");
        if (frame.function != nullptr)
            appendDemangled(out, frame.function, may_allocate);
        else
            out.append("???");
        if (frame.file != nullptr)
            out.append(" (").append(frame.file).append(":").appendDecimal(frame.line).append(")");
        if (i + 1 < frames.count)
            out.append(" [inlined]\n");
        else
            out.append(" [0x").appendHex(shown).append("]\n");
    }
}

void writeStackTrace(std::span<const std::uintptr_t> addresses, TextSink sink,
                     StackTraceOptions options) {
    RunnerFrames runner_frames;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::uintptr_t address = addresses[i];
        // A return address points after the call; the call itself is one byte earlier.
        const bool exact = i == 0 && options.first_is_exact;
        // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
        char storage[4096];
        TextBuffer lines{storage};
        // The call may be the last instruction of its line or function, where the return address
        // would already resolve to the next one. The line still prints the unchanged address.
        appendFrameLines(lines, exact ? address : address - 1, address, options.may_allocate,
                         &runner_frames);
        // Cut text may have lost its line feed, so one follows as a separate piece that needs no
        // room in storage. A folded address leaves the buffer empty and writes nothing.
        if (lines.truncated())
            sink({lines.view(), "\n"});
        else if (lines.size() != 0)
            sink(lines.view());
    }
    // Enough for the longest line: 8 bytes before the number, up to 20 digits and 28 bytes after
    // it make 56.
    char storage[64];
    TextBuffer last{storage};
    runner_frames.flush(last);
    if (last.size() != 0) sink(last.view());
}

void writeCurrentStackTrace(TextSink sink, std::size_t skip, bool may_allocate) {
    std::uintptr_t addresses[64];
    // One more frame is skipped for this function itself, so that the trace begins at its caller.
    const std::size_t count = captureStack(addresses, skip + 1);
    writeStackTrace({addresses, count}, sink,
                    {.first_is_exact = false, .may_allocate = may_allocate});
    if (count == std::size(addresses)) sink("    (further frames were left out)\n");
}

}  // namespace vyra_runner
