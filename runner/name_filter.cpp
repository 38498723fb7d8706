#include "runner/name_filter.hpp"

#include <vector>

namespace vyra_runner {

namespace {

// One character of a name or pattern: a UTF-8 code point, or a single byte that is not part of
// a well-formed one.
std::size_t characterLength(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > s.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t length = characterLength(s, at);
        out.push_back(s.substr(at, length));
        at += length;
    }
    return out;
}

enum class Token { literal, any_one, any_run };

struct PatternPart {
    Token token;
    std::string_view text;  // the character, for a literal
};

// `\` makes the character after it literal; a `\` at the end stands for itself.
std::vector<PatternPart> compile(std::string_view pattern) {
    std::vector<PatternPart> parts;
    const auto chars = characters(pattern);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "\\" && i + 1 < chars.size())
            parts.push_back({Token::literal, chars[++i]});
        else if (chars[i] == "*")
            parts.push_back({Token::any_run, {}});
        else if (chars[i] == "?")
            parts.push_back({Token::any_one, {}});
        else
            parts.push_back({Token::literal, chars[i]});
    }
    return parts;
}

// The patterns of a filter: split at every `:` that is not escaped.
std::vector<std::string_view> splitPatterns(std::string_view filter) {
    std::vector<std::string_view> patterns;
    std::size_t start = 0;
    for (std::size_t at = 0; at < filter.size(); ++at) {
        if (filter[at] == '\\') {
            ++at;
        } else if (filter[at] == ':') {
            patterns.push_back(filter.substr(start, at - start));
            start = at + 1;
        }
    }
    patterns.push_back(filter.substr(start));
    return patterns;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name) {
    const std::vector<PatternPart> parts = compile(pattern);
    const std::vector<std::string_view> chars = characters(name);
    // Greedy matching with one backtrack point: the last '*' seen and where it started.
    std::size_t p = 0, n = 0;
    std::size_t star = parts.size(), star_n = 0;
    while (n < chars.size()) {
        if (p < parts.size() && (parts[p].token == Token::any_one ||
                                 (parts[p].token == Token::literal && parts[p].text == chars[n]))) {
            ++p, ++n;
        } else if (p < parts.size() && parts[p].token == Token::any_run) {
            star = p++;
            star_n = n;
        } else if (star != parts.size()) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < parts.size() && parts[p].token == Token::any_run)
        ++p;
    return p == parts.size();
}

bool filterMatches(std::string_view filter, std::string_view name) {
    bool any_positive = false, wanted = false, excluded = false, negative = false;
    for (std::string_view pattern : splitPatterns(filter)) {
        // A `-` at the start of a pattern turns it and all that follow into exclusions.
        if (!negative && pattern.starts_with('-')) {
            negative = true;
            pattern.remove_prefix(1);
        }
        if (negative) {
            excluded = excluded || globMatches(pattern, name);
        } else {
            any_positive = true;
            wanted = wanted || globMatches(pattern, name);
        }
    }
    return (wanted || !any_positive) && !excluded;
}

std::string escapedForFilter(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '\\' || c == ':' || c == '-' || c == '*' || c == '?') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace vyra_runner
