/*
 * Decides from the descriptor and TERM whether a display may be drawn; TERM is read only for a
 * terminal.
 */
#include "runner/services/terminal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vyra_runner {

bool drawsOnTerminal(int fd) {
    if (::isatty(fd) != 1) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace vyra_runner
