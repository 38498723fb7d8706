#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vyra_runner {

// Builds text in storage the caller owns, without allocating; safe in a signal handler.
// Text that does not fit is cut off, never in the middle of a UTF-8 sequence.
class TextBuffer {
public:
    explicit TextBuffer(std::span<char> storage) : storage_(storage) {}

    TextBuffer& append(std::string_view text);
    TextBuffer& appendDecimal(std::uint64_t value);
    // Lower-case hexadecimal digits without prefix or padding.
    TextBuffer& appendHex(std::uint64_t value);

    std::string_view view() const { return {storage_.data(), size_}; }
    std::size_t size() const { return size_; }
    std::size_t room() const { return storage_.size() - size_; }
    bool truncated() const { return truncated_; }
    void clear() {
        size_ = 0;
        truncated_ = false;
    }
    // Drops everything after the first `size` bytes.
    void shrinkTo(std::size_t size) {
        if (size < size_) size_ = size;
    }

private:
    std::span<char> storage_;
    std::size_t size_ = 0;
    bool truncated_ = false;
};

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a UTF-8 boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t max_bytes);

// The longest prefix of `text` that holds at most `max_code_points` UTF-8 code points.
std::string_view utf8PrefixOfCodePoints(std::string_view text, std::size_t max_code_points);

}  // namespace vyra_runner
