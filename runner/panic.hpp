#pragma once

#include <string_view>

namespace vyra_runner {

// Fatal stop: erases the progress display, writes "thread {id} panic: {message}" to standard
// error, then the stack trace of the caller, and ends the process by the abort signal. {id} is
// the kernel's id of the calling thread. The lock on standard error is held to the end, so
// nothing else is written or drawn after the report.
[[noreturn]] void panic(std::string_view message);

// The same stop for the runner services' own fatal stops (installed as their panic handler);
// the trace then starts at the code that made the stop.
[[noreturn]] void panicFromServices(std::string_view message);

}  // namespace vyra_runner
