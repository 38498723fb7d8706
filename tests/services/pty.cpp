/*
 * Opens a pseudo-terminal pair and lets a test wait for text written to its terminal end. Bytes
 * read from the controller end gather in pending_; readUntil hands them out up to and including
 * the needle and keeps the rest for the next call.
 */
#include "pty.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vyra_test {

PseudoTerminal::PseudoTerminal(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Without raw mode the terminal would turn "\n" into "\r\n", and exact comparisons would fail.
    termios mode{};
    ::tcgetattr(terminal_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal_, TCSANOW, &mode);
}

PseudoTerminal::~PseudoTerminal() {
    ::close(terminal_);
    ::close(controller_);
}

std::string PseudoTerminal::readUntil(std::string_view needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t found;
    // Searching comes before reading, so text left from an earlier call can satisfy this one at
    // once.
    while ((found = pending_.find(needle)) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the terminal never showed \"" << needle << "\"; it showed:\n"
                          << pending_;
            return std::exchange(pending_, {});
        }
        pollfd ready{controller_, POLLIN, 0};
        // A timeout or an interrupted poll just loops; the deadline check above ends the wait.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(controller_, buffer, sizeof buffer);
        if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    }
    std::string seen = pending_.substr(0, found + needle.size());
    pending_.erase(0, found + needle.size());
    return seen;
}

}  // namespace vyra_test
