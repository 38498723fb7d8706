// Forced into every C++ source of a WebAssembly build (cmake/wasm32-emscripten.cmake): Debian
// 12's emscripten 3.1.6 ships libc++ 13, whose <bit> lacks std::bit_cast (C++20). Where the
// standard library has it, this header adds nothing.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
[[nodiscard]] constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
