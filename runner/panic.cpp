#include "runner/panic.hpp"

#include <unistd.h>

#include <cstdlib>

#include "runner/number_text.hpp"
#include "runner/output.hpp"

namespace vyra_runner {

void panic(std::string_view message) {
    const NumberText thread_id = decimal(static_cast<std::uint64_t>(::gettid()));
    writeStderr({"thread ", thread_id, " panic: ", message, "\n"});
    std::abort();
}

}  // namespace vyra_runner
