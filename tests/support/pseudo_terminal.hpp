#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vyra_test {

// A pseudo-terminal of the given size. In raw mode bytes pass unchanged; in the mode a user's
// terminal has by default, a line feed reaches the controller as CR LF.
class PseudoTerminal {
public:
    enum class Mode { raw, cooked };

    explicit PseudoTerminal(unsigned short columns = 120, Mode mode = Mode::raw,
                            unsigned short rows = 24);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int terminalFd() const { return terminal_; }
    int controllerFd() const { return controller_; }
    // Closes this process's side of the terminal: once a child's copies are the only ones
    // left, reading past its output ends.
    void closeTerminal();

    // Reads what was written to the terminal until `needle` appears among everything read
    // since the last call; returns all of it. Fails the test if it does not come in `limit`.
    std::string readUntil(std::string_view needle,
                          std::chrono::milliseconds limit = std::chrono::seconds{10});
    // Reads everything until the terminal side is closed by all who hold it.
    std::string readToEnd();

private:
    int controller_ = -1;
    int terminal_ = -1;
    std::string pending_;
};

// What a program wrote to the terminal that was its standard error, and how it ended.
struct TerminalRun {
    std::string bytes;  // as the terminal received them, after its output processing
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
};

// Runs argv[0] with its standard error on a new pseudo-terminal of `columns` columns (standard
// input and output on /dev/null) and collects everything it writes there until it ends. The
// terminal keeps its default modes, as a user's would: a line feed reaches it as CR LF.
// `env` entries (NAME=VALUE) are added to the environment; TERM is xterm unless they set it.
TerminalRun runOnTerminal(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {}, unsigned short columns = 100);

}  // namespace vyra_test
