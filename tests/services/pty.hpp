#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vyra_test {

// A pseudo-terminal in raw mode (bytes pass unchanged) of the given width.
class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns = 120);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int terminalFd() const { return terminal_; }

    // Reads what was written to the terminal until `needle` appears among everything read
    // since the last call; returns all of it. Fails the test if it does not come in `limit`.
    std::string readUntil(std::string_view needle,
                          std::chrono::milliseconds limit = std::chrono::seconds{10});

private:
    int controller_ = -1;
    int terminal_ = -1;
    std::string pending_;
};

}  // namespace vyra_test
