#pragma once

// How the driver meets SIGINT, SIGTERM and SIGHUP (a terminal's interrupt, a CI job cancelled or
// timed out, a closed terminal): the first one asks the run to stop and report (interruptFd()
// becomes readable, interruptSignal() names it); a second one ends the servers' process groups
// and the driver at once. SIGQUIT ends them at once as well.

namespace vyra_driver {

// Installs the handlers; signals the driver was started to ignore stay ignored. Idempotent.
void watchForInterrupts();

// The signal that interrupted the run, or 0.
int interruptSignal();

// Readable once the run was interrupted; -1 before watchForInterrupts().
int interruptFd();

// "SIGINT" and the like.
const char* signalName(int signal);

// Ends the driver by `signal` as if it had never been caught, so that the shell sees 128+n.
[[noreturn]] void dieBy(int signal);

}  // namespace vyra_driver
