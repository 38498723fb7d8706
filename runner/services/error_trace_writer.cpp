#include "runner/services/error_trace_writer.hpp"

#include <algorithm>
#include <cstring>

#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

// GCC may describe a function as inlined into itself, and then only by its bare name. When the
// function that holds the code has that name as its last source name, its symbol names it in
// full: "13failsInApprox" in "_ZN12_GLOBAL__N_113failsInApproxEv".
const char* fullFunctionName(const PcFrames& frames) {
    const char* innermost = frames.frames[0].function;
    const char* holder = frames.frames[frames.count - 1].function;
    if (frames.count < 2 || innermost == nullptr || holder == nullptr) return innermost;
    if (std::strncmp(innermost, "_Z", 2) == 0 || std::strncmp(holder, "_Z", 2) != 0)
        return innermost;
    char storage[256];
    TextBuffer source_name{storage};
    source_name.appendDecimal(std::strlen(innermost)).append(innermost);
    if (source_name.truncated() || source_name.room() == 0) return innermost;
    storage[source_name.size()] = '\0';
    const char* found = std::strstr(holder, storage);
    if (found == nullptr) return innermost;
    const char after = found[source_name.size()];
    // Followed by the end of a nested name or template arguments, or the whole name of a
    // function at namespace scope ("_Z", or "_ZL" for internal linkage, then the name).
    const bool whole_name = found == holder + 2 || (found == holder + 3 && holder[2] == 'L');
    return after == 'E' || after == 'I' || whole_name ? holder : innermost;
}

class DebugInfoResolver final : public LocationResolver {
public:
    std::string_view unavailableReason() override { return debugInfoProblem(); }

    bool locate(std::uintptr_t pc, CodeLocation& out) override {
        PcFrames frames;
        if (!resolvePc(pc, frames) || frames.count == 0 || frames.frames[0].file == nullptr)
            return false;
        const SourceFrame& innermost = frames.frames[0];
        out = {innermost.file, innermost.line, fullFunctionName(frames)};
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
    if (entries.empty() && dropped == 0) return;
    if (const std::string_view reason = resolver.unavailableReason(); !reason.empty()) {
        sink({"unable to write the error return trace: ", reason, "\n"});
        return;
    }
    const std::size_t shown = std::min(entries.size(), error_trace_capacity);
    for (const ErrorTraceEntry& entry : entries.first(shown)) {
        // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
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
        sink({line.view(), "\n"});
    }
    std::uint64_t left_out = dropped;
    const std::uint64_t beyond = entries.size() - shown;
    left_out = left_out > UINT64_MAX - beyond ? UINT64_MAX : left_out + beyond;
    if (left_out != 0) {
        // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
        char storage[96];
        TextBuffer note{storage};
        note.append("(").appendDecimal(left_out);
        note.append(left_out == 1 ? " more location was left out of the trace)\n"
                                  : " more locations were left out of the trace)\n");
        sink(note.view());
    }
}

}  // namespace vyra_runner
