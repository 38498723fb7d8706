/*
 * Opens a pseudo-terminal pair and collects what is written to its terminal side by reading the
 * controller side. Bytes that arrive past a match wait in pending_, and both readers take from
 * there first, so calls can follow each other without losing output. runOnTerminal builds on this:
 * it forks a child whose standard error is the terminal, drains the controller, then reaps the
 * child.
 */
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace vyra_test {

PseudoTerminal::PseudoTerminal(unsigned short columns, Mode mode, unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (::openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    if (mode == Mode::raw) {
        termios settings{};
        ::tcgetattr(terminal_, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(terminal_, TCSANOW, &settings);
    }
}

PseudoTerminal::~PseudoTerminal() {
    closeTerminal();
    ::close(controller_);
}

void PseudoTerminal::closeTerminal() {
    // The -1 makes a second call harmless: runOnTerminal closes this side early and the destructor
    // calls here again, when the number may already belong to another descriptor.
    if (terminal_ >= 0) ::close(terminal_);
    terminal_ = -1;
}

std::string PseudoTerminal::readUntil(std::string_view needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t found;
    while ((found = pending_.find(needle)) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the terminal never showed \"" << needle << "\"; it showed:\n"
                          << pending_;
            return std::exchange(pending_, {});
        }
        pollfd ready{controller_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop's head, where the deadline
        // decides whether to give up.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(controller_, buffer, sizeof buffer);
        if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    }
    // With pending_ "ab> cd" and needle "> ", this returns "ab> " and leaves "cd" for the next
    // read.
    std::string seen = pending_.substr(0, found + needle.size());
    pending_.erase(0, found + needle.size());
    return seen;
}

std::string PseudoTerminal::readToEnd() {
    std::string bytes = std::exchange(pending_, {});
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(controller_, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;  // EIO once nobody holds the terminal side
        }
    }
}

TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          unsigned short columns) {
    PseudoTerminal terminal(columns, PseudoTerminal::Mode::cooked, 40);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(terminal.terminalFd(), STDERR_FILENO);
        ::close(terminal.controllerFd());
        // A terminal that can draw, unless the caller names another: CI runs without TERM.
        ::setenv("TERM", "xterm", 1);
        // Set after TERM so that a caller's TERM entry replaces it. putenv keeps the pointer,
        // which stays valid until the exec.
        for (const std::string& entry : env)
            ::putenv(const_cast<char*>(entry.c_str()));
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // While the parent still held this side, readToEnd would not see the end of the output.
    terminal.closeTerminal();

    TerminalRun run;
    // Drained before waitpid: a child that fills the terminal's buffer blocks until someone reads,
    // and would not exit.
    run.bytes = terminal.readToEnd();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.exit_code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

}  // namespace vyra_test
