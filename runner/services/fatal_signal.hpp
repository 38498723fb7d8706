#pragma once

#include <mutex>
#include <string_view>

namespace vyra_runner {

// Installs, for the calling thread's process, the handler of segmentation faults, illegal
// instructions, bus errors and arithmetic exceptions. It runs on an alternate stack of the
// calling thread (so a stack overflow there is reported too) and writes
//     "{signal description} at address 0x{address}\n"
// and the stack trace from the faulting instruction on (where fatal_signal.cpp can read that
// instruction's address: x86-64, aarch64, riscv64, s390x and ppc64le with glibc; elsewhere the
// whole unwound stack), straight to standard error, then ends
// the process by the same signal. It allocates no heap memory. When `stderr_lock` is given
// it tries that lock once so as not to cut into a line being written, and goes on either way;
// when it got the lock it calls `erase_display` (if given) to clear a live display first, which
// must then be safe in a signal handler. Also creates the debug-information reader, so call it
// early at start-up.
// Installing again keeps what the first installation replaced.
void installFatalSignalHandler(std::mutex* stderr_lock = nullptr,
                               void (*erase_display)() = nullptr);

// Puts back the signal actions and the alternate stack that installFatalSignalHandler found.
// Does nothing when the handler is not installed.
void removeFatalSignalHandler();

// "SIGSEGV" and the like for the signals the handler takes; empty for any other.
std::string_view fatalSignalName(int signal);

}  // namespace vyra_runner
