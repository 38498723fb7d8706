// Installing and removing the fatal-signal handler in-process: what it replaces comes back.
#include <gtest/gtest.h>
#include <signal.h>

#include "runner/services/fatal_signal.hpp"

namespace {

// Only its address matters: finding it again shows that the previous handler came back, not just
// the default action.
void someoneElsesHandler(int) {}

void (*currentHandler(int signal))(int) {
    // With a null new action sigaction only reports the current one, so asking changes nothing.
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(FatalSignalHandler, RemovingPutsBackThePreviousHandlersAndStack) {
    const int signals[] = {SIGSEGV, SIGILL, SIGBUS, SIGFPE};
    struct sigaction before[4] = {};
    struct sigaction mine {};
    mine.sa_handler = someoneElsesHandler;
    ::sigemptyset(&mine.sa_mask);
    // The handlers found on entry are kept in before, and the last loop puts them back for the
    // tests that run later in this process.
    for (int i = 0; i < 4; ++i)
        ::sigaction(signals[i], &mine, &before[i]);
    // An alternate signal stack belongs to one thread, so these queries must run on the thread
    // that installs and removes.
    stack_t stack_before{};
    ::sigaltstack(nullptr, &stack_before);

    vyra_runner::installFatalSignalHandler();
    vyra_runner::installFatalSignalHandler();  // a second install keeps the first's record
    for (const int signal : signals)
        EXPECT_NE(currentHandler(signal), someoneElsesHandler) << signal;
    stack_t installed{};
    ::sigaltstack(nullptr, &installed);
    EXPECT_EQ(installed.ss_flags & SS_DISABLE, 0);

    // One removal must undo both installs. Had the second recorded the first's handlers as the
    // previous ones, the loop below would find those.
    vyra_runner::removeFatalSignalHandler();
    for (const int signal : signals)
        EXPECT_EQ(currentHandler(signal), someoneElsesHandler) << signal;
    stack_t after{};
    ::sigaltstack(nullptr, &after);
    EXPECT_EQ(after.ss_sp, stack_before.ss_sp);
    EXPECT_EQ(after.ss_flags, stack_before.ss_flags);

    for (int i = 0; i < 4; ++i)
        ::sigaction(signals[i], &before[i], nullptr);
}

TEST(FatalSignalHandler, NamesTheSignalsItTakesOnly) {
    EXPECT_EQ(vyra_runner::fatalSignalName(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(vyra_runner::fatalSignalName(SIGILL), "SIGILL");
    EXPECT_EQ(vyra_runner::fatalSignalName(SIGBUS), "SIGBUS");
    EXPECT_EQ(vyra_runner::fatalSignalName(SIGFPE), "SIGFPE");
    // A signal outside the four gives an empty name.
    EXPECT_EQ(vyra_runner::fatalSignalName(SIGTERM), "");
}

}  // namespace
