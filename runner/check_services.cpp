#include "runner/check_services.hpp"

#include <unistd.h>

#include "runner/error_trace.hpp"
#include "runner/output.hpp"
#include "runner/services/error_trace.hpp"
#include "runner/services/leak_checking_allocator.hpp"
#include "runner/services/logging.hpp"
#include "runner/services/progress_display.hpp"

namespace vyra_runner {
namespace {

ProgressDisplay& progressDisplay() {
    static ProgressDisplay display{STDERR_FILENO, stderrLock()};
    return display;
}

}  // namespace

void startRunServices(std::size_t check_count, bool stderr_is_terminal) {
    if (!stderr_is_terminal) return;
    ProgressDisplay& display = progressDisplay();
    // Registered before the thread starts, so no frame is ever drawn that a writer would not
    // erase.
    setActiveProgressDisplay(&display);
    if (!display.start("Test", check_count)) setActiveProgressDisplay(nullptr);
}

void beforeCheck(const Check& check) {
    // A check that passed may still have dropped a failed assertion's result; what that left
    // in the trace belongs to no later failure.
    clearErrorTrace();
    allocator().reset();
    logger().setThreshold(LogLevel::warn);
    progressDisplay().beginItem(check.name);
}

void afterPassedCheck() {
    progressDisplay().endItem();
}

void afterSkippedCheck() {
    progressDisplay().endItem();
    clearErrorTrace();
}

void afterFailedCheck() {
    writeErrorReturnTrace(errorTraceEntries(), errorTraceDropped(), stderrSink());
    progressDisplay().endItem();
    clearErrorTrace();
}

bool closeCheck() {
    return allocator().close();
}

void finishRunServices() {
    progressDisplay().stopAndRemove();
    setActiveProgressDisplay(nullptr);
}

}  // namespace vyra_runner
