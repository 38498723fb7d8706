#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vyra_runner {

// A number written out as characters, held by value so that output can be formatted without
// allocating. 32 characters hold every decimal uint64 and every shortest double.
struct NumberText {
    std::array<char, 32> chars{};
    std::size_t size = 0;

    std::string_view view() const { return {chars.data(), size}; }
    operator std::string_view() const { return view(); }
};

// The unsigned decimal form, without fill characters: 0, 36, 18446744073709551615.
NumberText decimal(std::uint64_t value);

}  // namespace vyra_runner
