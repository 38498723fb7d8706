/*
 * Appends text and numbers to storage of fixed size and finds cuts that leave UTF-8 sequences
 * whole. The number writers build their digits locally and hand them to append, which does the
 * copying and marks truncation.
 */
#include "runner/services/text_buffer.hpp"

#include <algorithm>

namespace vyra_runner {

std::string_view utf8Prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than max_bytes here, so text[cut] exists. For the bytes 61 E2 86 92 and a
    // limit of 3, cut goes from 3 to 1 and only 61 remains.
    std::size_t cut = max_bytes;
    // The byte at `cut` is the first one left out; if it continues a sequence, that sequence
    // would be split, so leave it out entirely.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string_view utf8PrefixOfCodePoints(std::string_view text, std::size_t max_code_points) {
    std::size_t code_points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts_code_point = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // Cuts at the first byte of the code point after the last allowed one, which keeps that
        // last one's continuation bytes.
        if (starts_code_point && code_points++ == max_code_points) return text.substr(0, i);
    }
    return text;
}

TextBuffer& TextBuffer::append(std::string_view text) {
    const std::string_view fitting = utf8Prefix(text, room());
    if (fitting.size() < text.size()) truncated_ = true;
    std::copy(fitting.begin(), fitting.end(), storage_.data() + size_);
    size_ += fitting.size();
    return *this;
}

TextBuffer& TextBuffer::appendDecimal(std::uint64_t value) {
    // 20 digits hold the largest 64-bit value. They are filled from the end, and the do loop gives
    // 0 its one digit.
    char digits[20];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return append({digits + sizeof digits - count, count});
}

TextBuffer& TextBuffer::appendHex(std::uint64_t value) {
    char digits[16];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return append({digits + sizeof digits - count, count});
}

}  // namespace vyra_runner
