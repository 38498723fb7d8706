#include "runner/services/stack_trace.hpp"

#include <unwind.h>

#include <iterator>

#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

struct Capture {
    std::span<std::uintptr_t> addresses;
    std::size_t skip;
    std::size_t count = 0;
};

_Unwind_Reason_Code onUnwindFrame(_Unwind_Context* context, void* data) {
    auto* capture = static_cast<Capture*>(data);
    int before_instruction = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (ip == 0) return _URC_END_OF_STACK;
    if (capture->skip > 0) {
        --capture->skip;
        return _URC_NO_REASON;
    }
    if (capture->count == capture->addresses.size()) return _URC_END_OF_STACK;
    capture->addresses[capture->count++] = ip;
    return _URC_NO_REASON;
}

}  // namespace

std::size_t captureStack(std::span<std::uintptr_t> addresses, std::size_t skip) {
    // The first frame the unwinder reports is this function's own.
    Capture capture{addresses, skip + 1};
    _Unwind_Backtrace(onUnwindFrame, &capture);
    return capture.count;
}

void appendFrameLines(TextBuffer& out, std::uintptr_t lookup_pc, std::uintptr_t shown,
                      bool may_allocate) {
    PcFrames frames;
    if (!resolvePc(lookup_pc, frames) || frames.count == 0) {
        out.append("    at ??? [0x").appendHex(shown).append("]\n");
        return;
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
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::uintptr_t address = addresses[i];
        // A return address points after the call; the call itself is one byte earlier.
        const bool exact = i == 0 && options.first_is_exact;
        // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
        char storage[4096];
        TextBuffer lines{storage};
        appendFrameLines(lines, exact ? address : address - 1, address, options.may_allocate);
        if (lines.truncated())
            sink({lines.view(), "\n"});
        else
            sink(lines.view());
    }
}

void writeCurrentStackTrace(TextSink sink, std::size_t skip, bool may_allocate) {
    std::uintptr_t addresses[64];
    const std::size_t count = captureStack(addresses, skip + 1);
    writeStackTrace({addresses, count}, sink,
                    {.first_is_exact = false, .may_allocate = may_allocate});
    if (count == std::size(addresses)) sink("    (further frames were left out)\n");
}

}  // namespace vyra_runner
