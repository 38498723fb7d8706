#pragma once

#include <string_view>

namespace vyra_runner {

// Fatal stop: writes "thread {id} panic: {message}" to standard error, then ends the process by
// the abort signal. {id} is the kernel's id of the calling thread.
[[noreturn]] void panic(std::string_view message);

}  // namespace vyra_runner
