#include "golden.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::string normalised(std::string_view text) {
    std::string masked;
    // Plain replacement first: a source path may hold characters that a regex would read.
    const std::string prefix = VYRA_SOURCE_DIR "/";
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(prefix, start);
        masked.append(text.substr(start, found - start));
        if (found == std::string_view::npos) break;
        start = found + prefix.size();
    }
    // "{file}:{line}:{column}: 0x{address} in {function}" of the error return trace, at the
    // start of a line or of an XML element's text (a JUnit failure's body).
    masked = std::regex_replace(masked, std::regex(R"((^|\n|>)([^\n:<>]+):[0-9]+:([0-9]+): 0x)"),
                                "$1$2:<line>:$3: 0x");
    // "    at {function} ({file}:{line}) [0x{address}]" of a stack trace.
    masked = std::regex_replace(masked, std::regex(R"(:[0-9]+\) \[)"), ":<line>) [");
    masked = std::regex_replace(masked, std::regex(R"(\bthread [0-9]+ panic: )"),
                                "thread <tid> panic: ");
    masked = std::regex_replace(masked, std::regex(R"(0x[0-9a-f]+)"), "0x<addr>");
    // The standard library's headers lie where the toolchain put them.
    masked = std::regex_replace(masked, std::regex(R"(\(/[^ ()]*/c\+\+/[0-9][^/ ()]*/)"),
                                "(<toolchain>/");
    masked = std::regex_replace(masked, std::regex(R"(time="[0-9.]+")"), "time=\"<time>\"");
    masked = std::regex_replace(masked, std::regex(R"(    at [^ (]+ \[0x<addr>\]\n)"), "");
    return withoutFramesBelowTheCheck(masked);
}

std::string comparableColumns(std::string_view text) {
#if defined(__clang__)
    return std::regex_replace(std::string(text), std::regex(R"(:<line>:[0-9]+: 0x)"),
                              ":<line>:<col>: 0x");
#else
    return std::string(text);
#endif
}

::testing::AssertionResult matchesGolden(std::string_view actual, const std::string& path) {
    const char* update = std::getenv("VYRA_UPDATE_GOLDEN");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        if (!out) return ::testing::AssertionFailure() << "cannot rewrite " << path;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "cannot read the golden file " << path;
    const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (comparableColumns(golden) == comparableColumns(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the output differs from " << path
                                         << " (VYRA_UPDATE_GOLDEN=1 rewrites it)\n--- golden\n"
                                         << golden << "\n--- actual\n"
                                         << actual;
}

}  // namespace vyra_test
