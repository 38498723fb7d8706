#include "trace_masking.hpp"

#include <algorithm>
#include <regex>

namespace vyra_test {
namespace {

// In a stack trace ("    at {function} ({file}:<line>) ..." lines), the frames in runner/
// that follow a frame of other code are the run loop below a check body: how the runner is cut
// into functions is no concern of the output, so they are left out.
std::string withoutFramesBelowTheCheck(const std::string& text) {
    std::string kept;
    bool below_check = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string_view line(text.data() + start, end - start);
        start = end;
        if (!line.starts_with("    at ")) {
            below_check = false;
            kept.append(line);
            continue;
        }
        const std::size_t open = line.rfind(" (");
        const bool in_runner =
            open != std::string_view::npos && line.substr(open + 2).starts_with("runner/");
        const bool has_file =
            open != std::string_view::npos && line.find(":<line>)", open) != std::string_view::npos;
        if (in_runner && below_check) continue;
        if (has_file && !in_runner) below_check = true;
        kept.append(line);
    }
    return kept;
}

}  // namespace

std::string maskTrace(std::string_view text, std::string_view source_dir) {
    std::string masked;
    // Plain replacement first: a source path may hold characters that a regex would read.
    const std::string prefix = std::string(source_dir) + "/";
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(prefix, start);
        masked.append(text.substr(start, found - start));
        if (found == std::string_view::npos) break;
        start = found + prefix.size();
    }
    // "{file}:{line}:{column}: 0x{address} in {function}" of the error return trace.
    masked = std::regex_replace(masked, std::regex(R"((^|\n)([^\n:]+):[0-9]+:([0-9]+): 0x)"),
                                "$1$2:<line>:$3: 0x");
    // "    at {function} ({file}:{line}) [0x{address}]" of a stack trace.
    masked = std::regex_replace(masked, std::regex(R"(:[0-9]+\) \[)"), ":<line>) [");
    masked = std::regex_replace(masked, std::regex(R"((^|\n)thread [0-9]+ panic: )"),
                                "$1thread <tid> panic: ");
    masked = std::regex_replace(masked, std::regex(R"(0x[0-9a-f]+)"), "0x<addr>");
    // The standard library's headers lie where the toolchain put them.
    masked = std::regex_replace(masked, std::regex(R"(\(/[^ ()]*/c\+\+/[0-9][^/ ()]*/)"),
                                "(<toolchain>/");
    return withoutFramesBelowTheCheck(masked);
}

}  // namespace vyra_test
