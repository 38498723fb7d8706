/*
 * Prints the path an error result took, one source location per line, through a text sink.
 * writeErrorReturnTrace first asks the resolver whether it can work at all, then has it locate
 * each entry, and closes with a note on what was left out. The default resolver looks addresses up
 * in the debug information and keeps no state between calls.
 */
#include "runner/services/error_trace.hpp"

#include <algorithm>

#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

class DebugInfoResolver final : public LocationResolver {
public:
    std::string_view unavailableReason() override { return debugInfoProblem(); }

    bool locate(std::uintptr_t pc, CodeLocation& out) override {
        PcFrames frames;
        // A frame without a file counts as unknown, even if its function has a name.
        if (!resolvePc(pc, frames) || frames.count == 0 || frames.frames[0].file == nullptr)
            return false;
        const SourceFrame& innermost = frames.frames[0];
        out = {innermost.file, innermost.line, innermost.function};
        return true;
    }
};

}  // namespace

LocationResolver& debugInfoResolver() {
    static DebugInfoResolver resolver;
    return resolver;
}

void writeErrorReturnTrace(std::span<const ErrorTraceEntry> entries, std::uint64_t dropped,
                           TextSink sink, LocationResolver& resolver) {
    // With no entries but a nonzero `dropped`, the closing note is still written.
    if (entries.empty() && dropped == 0) return;
    if (const std::string_view reason = resolver.unavailableReason(); !reason.empty()) {
        sink({"unable to write the error return trace: ", reason, "\n"});
        return;
    }
    const std::size_t shown = std::min(entries.size(), error_trace_capacity);
    for (const ErrorTraceEntry& entry : entries.first(shown)) {
        char storage[1024];
        TextBuffer line{storage};
        CodeLocation location;
        // The call that recorded the entry ends just before its return address.
        if (resolver.locate(entry.return_address - 1, location)) {
            line.append(location.file).append(":").appendDecimal(location.line);
        } else {
            location = {};
            line.append("???:?");
        }
        line.append(":").appendDecimal(entry.column).append(": 0x").appendHex(entry.return_address);
        line.append(" in ");
        if (location.function != nullptr)
            appendDemangled(line, location.function, true);
        else
            line.append("???");
        // The line feed is passed separately and takes no room in the line's buffer.
        sink({line.view(), "\n"});
    }
    std::uint64_t left_out = dropped;
    // For 40 entries and 5 dropped, 32 are shown and 8 lie beyond, so the note says 13. The sum
    // stops at the largest value instead of wrapping to a small count.
    const std::uint64_t beyond = entries.size() - shown;
    left_out = left_out > UINT64_MAX - beyond ? UINT64_MAX : left_out + beyond;
    if (left_out != 0) {
        char storage[96];
        TextBuffer note{storage};
        note.append("(").appendDecimal(left_out);
        note.append(left_out == 1 ? " more location was left out of the trace)\n"
                                  : " more locations were left out of the trace)\n");
        sink(note.view());
    }
}

}  // namespace vyra_runner
