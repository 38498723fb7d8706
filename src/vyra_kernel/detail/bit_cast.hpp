#pragma once

#include <type_traits>

namespace vyra_kernel::detail {

// The bits of a value read as another type of the same size, in constant expressions too: what
// std::bit_cast does, through the compiler builtin it is made of. The headers do not use
// std::bit_cast itself because emscripten 3.1.6's libc++ 13 lacks it; GCC 11 and clang 9 and
// later have the builtin.
template <class To, class From>
[[nodiscard]] constexpr To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}

}  // namespace vyra_kernel::detail
