#pragma once

#include <sys/resource.h>

namespace vyra_runner {

inline constexpr rlim_t wanted_stack_bytes = rlim_t{16} * 1024 * 1024;

// The soft stack limit to ask for: 16 MiB, or the hard limit when that is lower; nothing when
// the soft limit is already at least that large.
bool stackLimitNeedsRaise(const rlimit& current, rlim_t& new_soft);

// Raises the soft stack limit as above; a failure is ignored.
void raiseStackLimit();

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the runner opens later (its own executable, for a trace) takes the place of one of them.
// Returns which were closed: bit 0 standard input, bit 1 output, bit 2 error. In server mode
// a closed standard input or output is a failure of the protocol, not a stream to ignore.
unsigned keepStandardStreamsOpen();

// A reader that went away must not kill the process through SIGPIPE; writes report EPIPE.
void ignoreBrokenPipe();

// Connects the runner services to the runner: the fatal-signal handler (under the lock on
// standard error, erasing the progress display), log messages through the runner's output,
// and the services' fatal stops, std::terminate among them, through panic().
void installRunnerServices();

}  // namespace vyra_runner
