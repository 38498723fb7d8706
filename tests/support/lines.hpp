#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyra_test {

// The lines of `text` without their line feeds; a last line without one counts too.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.emplace_back(text.substr(start, end - start));
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace vyra_test
