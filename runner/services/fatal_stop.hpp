#pragma once

#include <cstddef>
#include <string_view>

namespace vyra_runner {

// Ends the process after an error it cannot go on from: writes
//     "thread {id} panic: {message}\n"
// then the stack trace of the caller, and ends by the abort signal. Goes through the panic
// handler when one is set (see below).
[[noreturn]] void fatalStop(std::string_view message);

// The first line of a fatal stop, "thread {id} panic: {message}\n", with the kernel's id of the
// calling thread, written straight to standard error (the one writer of it).
void writePanicLine(std::string_view message);

// The second half of a fatal stop, for a caller that has written the panic line itself:
// writes the caller's stack trace (after `skip` more frames) and aborts. It writes straight to
// standard error and takes no lock, so the caller may hold the lock on standard error.
// A fatal stop inside a fatal stop aborts at once; one on another thread waits for the first
// to end the process.
[[noreturn]] [[gnu::noinline]] void writeStackTraceAndAbort(std::size_t skip = 0);

// Lets the runner route the services' own fatal stops through its panic. The handler should
// not return; if it does, the default fatal stop follows.
using PanicHandler = void (*)(std::string_view message);
void setPanicHandler(PanicHandler handler);

}  // namespace vyra_runner
