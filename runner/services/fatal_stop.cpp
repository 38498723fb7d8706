/*
 * Ends the process in two steps, a panic line and then a stack trace with abort, after offering
 * the message to a handler; g_stopping_thread, claimed once and never released, lets one thread
 * report.
 */
#include "runner/services/fatal_stop.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "runner/services/fatal_signal.hpp"
#include "runner/services/stack_trace.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {
namespace {

std::atomic<PanicHandler> g_panic_handler{nullptr};
std::atomic<pid_t> g_stopping_thread{0};

}  // namespace

void setPanicHandler(PanicHandler handler) {
    g_panic_handler.store(handler);
}

void fatalStop(std::string_view message) {
    if (const PanicHandler handler = g_panic_handler.load(); handler != nullptr) handler(message);
    writePanicLine(message);
    writeStackTraceAndAbort(1);
}

void writePanicLine(std::string_view message) {
    // Holds the head alone, at most 35 characters; the message is a separate piece, whatever its
    // length.
    char storage[64];
    TextBuffer head{storage};
    head.append("thread ").appendDecimal(static_cast<std::uint64_t>(::gettid())).append(" panic: ");
    fdSink(STDERR_FILENO)({head.view(), message, "\n"});
}

void writeStackTraceAndAbort(std::size_t skip) {
    const pid_t self = ::gettid();
    pid_t expected = 0;
    if (!g_stopping_thread.compare_exchange_strong(expected, self)) {
        // The failed exchange put the owner's id in `expected`; our own means a stop within our
        // report.
        if (expected == self) std::abort();
        for (;;)
            ::pause();
    }
    // One more for this function's own frame: fatalStop's 1 becomes 2.
    writeCurrentStackTrace(fdSink(STDERR_FILENO), skip + 1);
    // The report is written: the abort must not be reported a second time as a fatal signal.
    removeFatalSignalHandler();
    std::abort();
}

}  // namespace vyra_runner
