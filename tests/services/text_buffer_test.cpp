/*
 * Checks that cutting UTF-8 text, by bytes or by code points, leaves no partial character, and
 * that TextBuffer formats numbers and reports when text did not fit.
 */
#include "runner/services/text_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using vyra_runner::TextBuffer;
using vyra_runner::utf8Prefix;
using vyra_runner::utf8PrefixOfCodePoints;

// "π₁" is 2 + 3 bytes, "𝔽" 4 bytes.
TEST(Utf8Prefix, NeverSplitsACodePoint) {
    struct Case {
        std::string_view text;
        std::size_t max_bytes;
        std::string_view expected;
    };
    // Four bytes of "π₁" would end inside the three-byte "₁", so the cut falls back to "π"; one
    // byte cannot hold even that.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"π₁", 5, "π₁"},
        {"π₁", 4, "π"},
        {"π₁", 2, "π"},
        {"π₁", 1, ""},
        {"a\xF0\x9D\x94\xBD", 4, "a"},
        {"a\xF0\x9D\x94\xBD", 5, "a\xF0\x9D\x94\xBD"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Prefix(c.text, c.max_bytes), c.expected)
            << c.text << " cut to " << c.max_bytes;
}

TEST(Utf8Prefix, CountsCodePointsNotBytes) {
    EXPECT_EQ(utf8PrefixOfCodePoints("g² = I", 2), "g²");
    EXPECT_EQ(utf8PrefixOfCodePoints("π₁ loop", 2), "π₁");
    EXPECT_EQ(utf8PrefixOfCodePoints("abc", 10), "abc");
    EXPECT_EQ(utf8PrefixOfCodePoints("abc", 0), "");
}

TEST(TextBuffer, WritesNumbersAndCutsWhatDoesNotFit) {
    char storage[64];
    TextBuffer text{storage};
    // Zero must still give one digit, and the 64-bit maximum takes 20. The full line is 41 bytes,
    // so nothing is cut from the 64.
    text.appendDecimal(0).append(" ").appendDecimal(std::numeric_limits<std::uint64_t>::max());
    text.append(" 0x").appendHex(0).append(" 0x").appendHex(0xDEADBEEF0123ULL);
    EXPECT_EQ(text.view(), "0 18446744073709551615 0x0 0xdeadbeef0123");
    EXPECT_FALSE(text.truncated());

    char small[6];
    TextBuffer cut{small};
    cut.append("ab").append("π₁");  // 2 + 5 bytes into 6: the "₁" does not fit whole
    // Only four of the six bytes are used: the remaining two cannot hold "₁".
    EXPECT_EQ(cut.view(), "abπ");
    EXPECT_TRUE(cut.truncated());
}

}  // namespace
