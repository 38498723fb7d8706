#pragma once

#include <array>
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
    // Goes on after the first `size` bytes of `storage`, which hold text already.
    TextBuffer(std::span<char> storage, std::size_t size) : storage_(storage), size_(size) {}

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

// A short text held by value (a number, one message line): built without allocating and
// passed on as a std::string_view. Text beyond `Capacity` bytes is cut off as TextBuffer does.
template <std::size_t Capacity>
class FixedText {
public:
    FixedText& append(std::string_view text) {
        return edit([&](TextBuffer& buffer) { buffer.append(text); });
    }
    FixedText& appendDecimal(std::uint64_t value) {
        return edit([&](TextBuffer& buffer) { buffer.appendDecimal(value); });
    }
    FixedText& appendHex(std::uint64_t value) {
        return edit([&](TextBuffer& buffer) { buffer.appendHex(value); });
    }

    std::string_view view() const { return {chars_.data(), size_}; }
    operator std::string_view() const { return view(); }

private:
    template <class Edit>
    FixedText& edit(const Edit& change) {
        TextBuffer buffer{chars_, size_};
        change(buffer);
        size_ = buffer.size();
        return *this;
    }

    std::array<char, Capacity> chars_{};
    std::size_t size_ = 0;
};

// The unsigned decimal form, without fill characters: 0, 36, 18446744073709551615.
inline FixedText<20> decimal(std::uint64_t value) {
    FixedText<20> text;
    text.appendDecimal(value);
    return text;
}

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a UTF-8 boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t max_bytes);

// The longest prefix of `text` that holds at most `max_code_points` UTF-8 code points.
std::string_view utf8PrefixOfCodePoints(std::string_view text, std::size_t max_code_points);

}  // namespace vyra_runner
