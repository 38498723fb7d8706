/*
 * Separates a failed check's output into message and trace in one pass over its lines. Two line
 * classifiers, built on regular expressions compiled once, steer the pass, and two flags remember
 * whether the trace has begun and ended.
 */
#include "driver/check_output.hpp"

#include <regex>

namespace vyra_driver {
namespace {

bool isTraceLine(const std::string& line) {
    static const std::regex location(R"([^ ]*:[0-9]+:[0-9]+: 0x[0-9a-f]+ in .*)");
    static const std::regex left_out(
        R"(\([0-9]+ more locations? (was|were) left out of the trace\))");
    return line.starts_with("unable to write the error return trace: ") ||
           std::regex_match(line, location) || std::regex_match(line, left_out);
}

bool isLogLine(const std::string& line) {
    static const std::regex log(R"(\[[^\]]*\] \((err|warn|info|debug)\): .*)");
    return std::regex_match(line, log);
}

}  // namespace

CheckOutputParts splitCheckOutput(std::string_view output) {
    CheckOutputParts parts;
    bool in_trace = false, trace_done = false;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string line(output.substr(0, end));
        // Without a final line feed end is npos, and end + 1 would wrap to 0 and never use up the
        // text.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (!trace_done && isTraceLine(line)) {
            in_trace = true;
            parts.trace += line + "\n";
            continue;
        }
        // The first other line after a trace closes it, so later trace-like lines are not added.
        trace_done = trace_done || in_trace;
        // The message comes before the trace: the assertion writes it as it fails.
        if (!in_trace && parts.message.empty() && !line.empty() && !isLogLine(line))
            parts.message = line;
    }
    return parts;
}

}  // namespace vyra_driver
