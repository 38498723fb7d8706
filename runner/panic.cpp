#include "runner/panic.hpp"

#include <cstddef>

#include "runner/output.hpp"
#include "runner/services/fatal_stop.hpp"

namespace vyra_runner {
namespace {

// `skip` counts the frames between the one that made the stop and this function.
[[noreturn]] [[gnu::noinline]] void stopWithReport(std::string_view message, std::size_t skip) {
    // Never released: the process ends while holding it.
    stderrLock().lock();
    eraseActiveProgressDisplay();
    writePanicLine(message);
    writeStackTraceAndAbort(skip + 1);
}

}  // namespace

[[gnu::noinline]] void panic(std::string_view message) {
    stopWithReport(message, 1);
}

// Called as fatalStop -> handler; both frames are left out of the trace.
[[gnu::noinline]] void panicFromServices(std::string_view message) {
    stopWithReport(message, 2);
}

}  // namespace vyra_runner
