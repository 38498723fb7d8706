#include "runner/output.hpp"

#include <unistd.h>

#include <cerrno>

namespace vyra_runner {

std::mutex& stderrLock() {
    static std::mutex lock;
    return lock;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void writeStderr(std::span<const std::string_view> pieces) {
    const std::lock_guard<std::mutex> hold(stderrLock());
    for (const std::string_view piece : pieces) {
        if (!writeAll(STDERR_FILENO, piece)) return;
    }
}

void writeStderr(std::initializer_list<std::string_view> pieces) {
    writeStderr(std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

void writeStderr(std::string_view text) {
    writeStderr({text});
}

}  // namespace vyra_runner
