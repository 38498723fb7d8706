#include "runner/check_services.hpp"

#include "runner/error_trace.hpp"

namespace vyra_runner {

// Without the leak-checking allocator, the log and the progress display only the error return
// trace has work to do: it is emptied after every check that did not pass. Printing it after a
// FAIL line needs the debug-information reader.

void startRunServices(std::size_t, bool) {}

void beforeCheck(const Check&) {}

void afterPassedCheck() {}

void afterSkippedCheck() {
    clearErrorTrace();
}

void afterFailedCheck() {
    clearErrorTrace();
}

bool closeCheck() {
    return false;
}

void finishRunServices() {}

}  // namespace vyra_runner
