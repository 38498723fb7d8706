#include "driver/junit.hpp"

#include "driver/formatted.hpp"

#include <cstdint>

namespace vyra_driver {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point, or 0.
std::size_t decodeUtf8(std::string_view s, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = code_point << 6 | (byte(i) & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < min || code_point > 0x10FFFF || surrogate) return 0;
    return length;
}

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string seconds(double s) {
    return formatted("%.3f", s);
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + escapeXml(value, XmlPlace::attribute) + "\"";
}

}  // namespace

std::string escapeXml(std::string_view text, XmlPlace place) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, c);
        if (length == 0 || !allowedInXml(c)) {
            out += replacement;
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // A parser turns a raw carriage return into a line feed, and inside an attribute
            // every line break and tab into a space.
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += place == XmlPlace::attribute ? "&#10;" : "\n";
                break;
            case '\t':
                out += place == XmlPlace::attribute ? "&#9;" : "\t";
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string junitReport(std::string_view suite_name, const std::vector<CheckOutcome>& outcomes,
                        std::string_view timestamp) {
    std::size_t failures = 0, errors = 0, skipped = 0;
    double total_seconds = 0;
    for (const CheckOutcome& o : outcomes) {
        total_seconds += o.seconds;
        if (o.verdict == Verdict::crashed || o.verdict == Verdict::timed_out ||
            o.verdict == Verdict::not_run)
            ++errors;
        else if (countsAsFailure(o))
            ++failures;
        else if (o.verdict == Verdict::skipped)
            ++skipped;
    }
    const std::string counts = attribute("tests", std::to_string(outcomes.size())) +
                               attribute("failures", std::to_string(failures)) +
                               attribute("errors", std::to_string(errors)) +
                               attribute("skipped", std::to_string(skipped)) +
                               attribute("time", seconds(total_seconds));

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + attribute("name", suite_name) + counts + ">\n";
    xml += "  <testsuite" + attribute("name", suite_name) + counts +
           attribute("timestamp", timestamp) + ">\n";
    for (const CheckOutcome& o : outcomes) {
        // "module.test.title": the module part groups the cases, the title names them.
        std::string_view classname = suite_name;
        std::string_view title = o.name;
        if (const auto at = title.find(".test."); at != std::string_view::npos) {
            classname = title.substr(0, at + 5);
            title.remove_prefix(at + 6);
        }
        xml += "    <testcase" + attribute("classname", classname) + attribute("name", title) +
               attribute("time", seconds(o.seconds));
        std::string body;
        switch (o.verdict) {
            case Verdict::crashed:
                body = "<error" + attribute("type", "crash") +
                       attribute("message", "the check server " + o.ending) + "/>";
                break;
            case Verdict::timed_out:
                body = "<error" + attribute("type", "timeout") +
                       attribute("message", "the check ran out of time") + "/>";
                break;
            case Verdict::not_run:
                body = "<error" + attribute("type", "not run") +
                       attribute("message", "no check server was left to run it") + "/>";
                break;
            case Verdict::failed:
                body = o.error_name.empty()
                           ? "<failure" + attribute("type", "failed") +
                                 attribute("message", "the check failed") + "/>"
                           : "<failure" + attribute("type", o.error_name) +
                                 attribute("message", "the check failed with " + o.error_name) +
                                 "/>";
                break;
            case Verdict::skipped:
            case Verdict::passed:
                if (o.leaked || o.error_count != 0) {
                    std::string message = o.leaked ? "the check leaked memory" : "";
                    if (o.error_count != 0)
                        message += (message.empty() ? "" : "; ") + std::to_string(o.error_count) +
                                   " errors were logged";
                    body = "<failure" + attribute("type", o.leaked ? "leak" : "logged errors") +
                           attribute("message", message) + "/>";
                } else if (o.verdict == Verdict::skipped) {
                    body = "<skipped/>";
                }
                break;
        }
        if (!o.server_stderr.empty())
            body += "<system-err>" + escapeXml(o.server_stderr) + "</system-err>";
        xml += body.empty() ? "/>\n" : ">" + body + "</testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace vyra_driver
