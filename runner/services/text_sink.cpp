/*
 * Writes text to a file descriptor, directly or through a TextSink whose callback sends its pieces
 * in order.
 */
#include "runner/services/text_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vyra_runner {
namespace {

void writePiecesToFd(void* context, std::span<const std::string_view> pieces) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(context));
    for (const std::string_view piece : pieces) {
        // After a failed write the remaining pieces are dropped, and the sink's caller is not
        // told.
        if (!writeAllToFd(fd, piece)) return;
    }
}

}  // namespace

TextSink fdSink(int fd) {
    // The descriptor travels in the context pointer itself: nothing to allocate or keep alive.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return {writePiecesToFd, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))};
}

bool writeAllToFd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before any byte was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part: if 4 of 10 bytes went out, the next round sends the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace vyra_runner
