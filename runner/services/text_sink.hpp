#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace vyra_runner {

// Where a service writes its text. A sink receives the pieces of one message at once, so a
// sink that takes a lock can keep the message together.
struct TextSink {
    void (*write)(void* context, std::span<const std::string_view> pieces) = nullptr;
    void* context = nullptr;

    void operator()(std::span<const std::string_view> pieces) const { write(context, pieces); }
    void operator()(std::initializer_list<std::string_view> pieces) const {
        write(context, {pieces.begin(), pieces.size()});
    }
    void operator()(std::string_view text) const { write(context, {&text, 1}); }
};

// A sink that writes straight to a file descriptor with write(2): no lock, no allocation,
// usable in a signal handler. Interrupted writes are retried and partial ones completed; any
// other error drops the rest.
TextSink fdSink(int fd);

// Writes all of `bytes` to `fd` with the rules above. Returns false when an error stopped it.
bool writeAllToFd(int fd, std::string_view bytes);

}  // namespace vyra_runner
