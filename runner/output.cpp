/*
 * Sends text to standard error under one process-wide lock, erasing the shown progress display
 * first. The other overloads and the sink all end in the span version, the only one that locks and
 * writes.
 */
#include "runner/output.hpp"

#include <unistd.h>

#include "runner/services/progress_display.hpp"

namespace vyra_runner {
namespace {

// Guarded by stderrLock().
ProgressDisplay* g_active_display = nullptr;

void writeToStderr(void*, std::span<const std::string_view> pieces) {
    writeStderr(pieces);
}

}  // namespace

// A function-local static is built on first use, so the lock also works during static
// initialization.
std::mutex& stderrLock() {
    static std::mutex lock;
    return lock;
}

// Takes the lock itself; the mutex is not recursive, so a caller must not already hold it.
void setActiveProgressDisplay(ProgressDisplay* display) {
    const std::lock_guard<std::mutex> hold(stderrLock());
    g_active_display = display;
}

// The pointer stays set, so the next write erases the display again if it was redrawn.
void eraseActiveProgressDisplay() {
    if (g_active_display != nullptr) g_active_display->eraseNow();
}

void writeStderr(std::span<const std::string_view> pieces) {
    const std::lock_guard<std::mutex> hold(stderrLock());
    eraseActiveProgressDisplay();
    for (const std::string_view piece : pieces) {
        if (!writeAllToFd(STDERR_FILENO, piece)) return;
    }
}

void writeStderr(std::initializer_list<std::string_view> pieces) {
    writeStderr(std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

void writeStderr(std::string_view text) {
    writeStderr({text});
}

// The context is null because writeToStderr ignores it.
TextSink stderrSink() {
    return {writeToStderr, nullptr};
}

}  // namespace vyra_runner
