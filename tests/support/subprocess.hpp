#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vyra_test {

// What a finished child process left behind.
struct ProcessResult {
    std::string out;      // everything it wrote on standard output
    std::string err;      // everything it wrote on standard error
    bool exited = false;  // ended through exit(); exit_code is then valid
    int exit_code = -1;
    int signal = 0;          // the signal that ended it, when !exited
    bool timed_out = false;  // killed by us after the time limit
    // From the first signal sent (SignalWhen) to the process's end; zero when none was sent.
    std::chrono::steady_clock::duration after_signal{};
};

struct ProcessOptions {
    std::string input;                          // written to its standard input, then closed
    std::chrono::milliseconds timeout{60'000};  // SIGKILL after this long
    std::vector<std::string> env;               // extra NAME=VALUE entries
};

// For a run that is interrupted while a check runs: `signal` is sent to the process once the
// file exists (a check that has started creates it). Nothing is sent when `file` is empty.
// With `again_once_stderr_has`, the signal is sent a second time as soon as what the process
// wrote on standard error since the first holds that text.
struct SignalWhen {
    std::string file;
    int signal = 0;
    std::string again_once_stderr_has = {};
};

// Runs argv[0] (a path) with the given arguments, without a shell.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {},
                         const SignalWhen& signal_when = {});

// Reads a whole file; an unreadable file fails the calling test.
std::string readFile(const std::string& path);

}  // namespace vyra_test
