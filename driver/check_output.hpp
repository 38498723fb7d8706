#pragma once

// What a failed check wrote, taken apart for a report: the assertion's message and the error
// return trace that the runner writes after it.

#include <string>
#include <string_view>

namespace vyra_driver {

struct CheckOutputParts {
    std::string message;  // the first line that is neither a log line nor part of the trace
    std::string trace;    // the first run of trace lines, each with its line feed
};

// A trace line is "FILE:LINE:COLUMN: 0xADDRESS in FUNCTION", the note of locations left out,
// or the line that stands for a trace that could not be written. Log lines start with
// "[scope] (level): ".
CheckOutputParts splitCheckOutput(std::string_view output);

}  // namespace vyra_driver
