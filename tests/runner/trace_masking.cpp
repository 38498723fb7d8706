#include "trace_masking.hpp"

#include <regex>

namespace vyra_test {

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
    return masked;
}

}  // namespace vyra_test
