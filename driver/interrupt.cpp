/*
 * Turns the first SIGINT, SIGTERM or SIGHUP into a recorded number and a byte in a pipe, which a
 * waiting loop can notice. The handler and the query functions share only an atomic and the pipe,
 * which the installer creates before it sets a handler.
 */
#include "driver/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction (POSIX)
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "driver/server_process.hpp"

namespace vyra_driver {
namespace {

constexpr std::array<int, 3> reported_signals{SIGINT, SIGTERM, SIGHUP};

// 0 until a signal is recorded, then its number; -1 when there is no pipe.
std::atomic<int> interrupted{0};
int wake_pipe[2] = {-1, -1};

extern "C" void onEndingSignal(int signal) {
    int none = 0;
    // The exchange succeeds only from 0, so just one signal can be the first.
    const bool first = signal != SIGQUIT && interrupted.compare_exchange_strong(none, signal);
    if (first) {
        const char byte = 1;
        (void)!::write(wake_pipe[1], &byte, 1);
        return;
    }
    // A second signal, or SIGQUIT: nothing more is reported.
    endServerGroupsNow();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void watchForInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Non-blocking, so that the handler's write cannot hang; close-on-exec keeps the pipe out
        // of executed programs.
        if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction old_action {};
            if (::sigaction(signal, nullptr, &old_action) != 0 || old_action.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            sigemptyset(&action.sa_mask);
            // Without a pipe to wake the loop, the first signal already ends the driver.
            if (wake_pipe[1] < 0) interrupted.store(-1);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

int interruptSignal() {
    const int signal = interrupted.load();
    return signal > 0 ? signal : 0;
}

int interruptFd() {
    return wake_pipe[0];
}

const char* signalName(int signal) {
    for (const int s : reported_signals)
        if (s == signal) return s == SIGINT ? "SIGINT" : s == SIGTERM ? "SIGTERM" : "SIGHUP";
    return "a signal";
}

void dieBy(int signal) {
    ::signal(signal, SIG_DFL);
    // A blocked signal would stay pending after raise, and the exit below would run instead.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
    // Reached only if raise did not end the process; SIGINT, which is 2, gives 130.
    std::_Exit(128 + signal);
}

}  // namespace vyra_driver
