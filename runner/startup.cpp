/*
 * Process-wide setup in independent steps, covering the stack limit, the standard descriptors,
 * SIGPIPE and the hooks through which the services reach the runner. The stack step keeps its
 * decision in a function without system calls, so it can be tried with made-up limits. The
 * descriptor step only protects files opened after it.
 */
#include "runner/startup.hpp"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction (POSIX)

#include <algorithm>
#include <exception>

#include "runner/output.hpp"
#include "runner/panic.hpp"
#include "runner/services/fatal_signal.hpp"
#include "runner/services/fatal_stop.hpp"
#include "runner/services/logging.hpp"

namespace vyra_runner {

// new_soft is written only when the result is true. Soft 8 MiB under an unlimited hard limit gives
// 16 MiB; with both at 8 MiB nothing changes.
bool stackLimitNeedsRaise(const rlimit& current, rlim_t& new_soft) {
    // RLIM_INFINITY is the largest rlim_t, so plain comparisons treat it as unlimited.
    const rlim_t target = std::min(wanted_stack_bytes, current.rlim_max);
    if (current.rlim_cur >= target) return false;
    new_soft = target;
    return true;
}

void raiseStackLimit() {
    rlimit limit;
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return;
    rlim_t new_soft;
    if (!stackLimitNeedsRaise(limit, new_soft)) return;
    limit.rlim_cur = new_soft;
    (void)::setrlimit(RLIMIT_STACK, &limit);
}

unsigned keepStandardStreamsOpen() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // The bit is set even if the open below fails. Only standard error closed gives 4.
        closed |= 1u << fd;
        // The lowest free descriptor: this one, since those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened > 2) ::close(opened);
    }
    return closed;
}

void ignoreBrokenPipe() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    (void)::sigaction(SIGPIPE, &action, nullptr);
}

void installRunnerServices() {
    installFatalSignalHandler(&stderrLock(), eraseActiveProgressDisplay);
    logger().setSink(stderrSink());
    setPanicHandler(panicFromServices);
    std::set_terminate([] { panic("terminate called"); });
}

}  // namespace vyra_runner
