/*
 * Writes an unsigned integer straight into the returned value's own buffer; the size is where
 * std::to_chars stopped.
 */
#include "runner/number_text.hpp"

#include <charconv>

namespace vyra_runner {

NumberText decimal(std::uint64_t value) {
    NumberText text;
    const auto end = std::to_chars(text.chars.data(), text.chars.data() + text.chars.size(), value);
    text.size = static_cast<std::size_t>(end.ptr - text.chars.data());
    return text;
}

}  // namespace vyra_runner
