#include "driver/junit.hpp"

#include "driver/check_output.hpp"
#include "driver/formatted.hpp"

#include <algorithm>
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

namespace {

// "module.test.title": the module part groups the cases, the title names them.
std::string testcaseStart(std::string_view suite_name, const CheckReport& o) {
    std::string_view classname = suite_name;
    std::string_view title = o.name;
    if (const auto at = title.find(".test."); at != std::string_view::npos) {
        classname = title.substr(0, at + 5);
        title.remove_prefix(at + 6);
    }
    return "    <testcase" + attribute("classname", classname) + attribute("name", title) +
           attribute("time", seconds(o.seconds));
}

std::string element(std::string_view name, std::string_view type, std::string_view message,
                    std::string_view body) {
    std::string xml =
        "<" + std::string(name) + attribute("type", type) + attribute("message", message);
    return body.empty() ? xml + "/>" : xml + ">" + escapeXml(body) + "</" + std::string(name) + ">";
}

// The failure or error that a dashboard shows for the check, or a skip; empty for a clean pass.
std::string verdictElement(const CheckReport& o) {
    switch (o.verdict) {
        case CheckEnding::crashed:
            return element("error", "crash", "the check server " + o.ending, o.server_stderr);
        case CheckEnding::timed_out:
            return element("error", "timeout", "the check ran out of time", o.server_stderr);
        case CheckEnding::not_run:
            // Not started because the run was stopped (--fail-fast, an interrupt: the ending
            // says which), or because no server was left.
            if (!o.ending.empty())
                return "<skipped" + attribute("message", "not run: " + o.ending) + "/>";
            return element("error", "not run", "no check server was left to run it", {});
        case CheckEnding::interrupted:
            return element("error", "interrupted", "the check ran when the run was " + o.ending,
                           o.server_stderr);
        case CheckEnding::failed: {
            // The assertion's own words when it wrote any, else the error's name; the body is
            // all the check wrote (the message, log lines, the trace).
            const CheckOutputParts parts = splitCheckOutput(o.server_stderr);
            const std::string type = o.error_name.empty() ? "failed" : o.error_name;
            return element("failure", type, parts.message.empty() ? type : parts.message,
                           o.server_stderr);
        }
        case CheckEnding::skipped:
        case CheckEnding::passed:
            break;
    }
    if (o.leaked || o.error_count != 0) {
        std::string message = o.leaked ? "the check leaked memory" : "";
        if (o.error_count != 0)
            message += (message.empty() ? "" : "; ") + std::to_string(o.error_count) +
                       " errors were logged";
        return element("failure", o.leaked ? "leak" : "logged errors", message, o.server_stderr);
    }
    return o.verdict == CheckEnding::skipped ? "<skipped/>" : "";
}

// What a check without a failure or error element wrote (a passing check's warning, a skip's
// reason): the schema has no place for output inside a <testcase> but the failure's or error's
// text, so it goes to the suite's <system-err>, each line after the check's full name.
std::string labelledOutput(const CheckReport& o) {
    std::string lines;
    std::string_view rest = o.server_stderr;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        lines += "[" + o.name + "] " + std::string(line) + "\n";
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

std::string testsuite(const JunitRun& run, std::size_t round) {
    std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    double total_seconds = 0;
    std::string cases;
    std::string suite_err;
    for (const CheckReport& o : run.outcomes) {
        if (o.round != round) continue;
        ++tests;
        total_seconds += o.seconds;
        const bool stopped = o.verdict == CheckEnding::not_run && !o.ending.empty();
        if (stopped)
            ++skipped;
        else if (o.verdict == CheckEnding::crashed || o.verdict == CheckEnding::timed_out ||
                 o.verdict == CheckEnding::not_run || o.verdict == CheckEnding::interrupted)
            ++errors;
        else if (countsAsFailure(o))
            ++failures;
        else if (o.verdict == CheckEnding::skipped)
            ++skipped;
        // Each check's output stands once: in its failure or error, or in the suite's output.
        const std::string body = verdictElement(o);
        if (body.empty() || body.starts_with("<skipped")) suite_err += labelledOutput(o);
        cases += testcaseStart(run.suite_name, o) +
                 (body.empty() ? "/>\n" : ">" + body + "</testcase>\n");
    }
    // Not a check's verdict, yet a failure of the run that a dashboard must show.
    for (const ServerEnd& end : run.server_ends) {
        if (end.round != round) continue;
        ++tests;
        ++errors;
        cases += "    <testcase" + attribute("classname", "vyra_driver") +
                 attribute("name", "check server " + std::to_string(end.server)) +
                 attribute("time", seconds(0)) + ">" +
                 element("error", "server ended",
                         serverEndText(end) + "; no check is charged with it", {}) +
                 "</testcase>\n";
    }
    const std::string of_rounds = std::to_string(round) + "/" + std::to_string(run.rounds);
    const std::string name =
        run.rounds > 1 ? run.suite_name + " round " + of_rounds : run.suite_name;
    const std::string timestamp =
        round - 1 < run.timestamps.size() ? run.timestamps[round - 1] : "1970-01-01T00:00:00";
    std::string xml =
        "  <testsuite" + attribute("name", name) + attribute("package", run.suite_name) +
        attribute("id", std::to_string(round - 1)) + attribute("hostname", run.hostname) +
        attribute("timestamp", timestamp) + attribute("tests", std::to_string(tests)) +
        attribute("failures", std::to_string(failures)) +
        attribute("errors", std::to_string(errors)) +
        attribute("skipped", std::to_string(skipped)) + attribute("time", seconds(total_seconds)) +
        ">\n";
    xml += run.rounds > 1 ? "    <properties><property" + attribute("name", "round") +
                                attribute("value", of_rounds) + "/></properties>\n"
                          : "    <properties/>\n";
    xml += cases;
    xml += "    <system-out/>\n";
    xml += suite_err.empty() ? "    <system-err/>\n"
                             : "    <system-err>" + escapeXml(suite_err) + "</system-err>\n";
    xml += "  </testsuite>\n";
    return xml;
}

}  // namespace

std::string junitReport(const JunitRun& run) {
    std::size_t last_round = 0;
    for (const CheckReport& o : run.outcomes)
        last_round = std::max(last_round, o.round);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    for (std::size_t round = 1; round <= last_round; ++round)
        xml += testsuite(run, round);
    return xml + "</testsuites>\n";
}

}  // namespace vyra_driver
