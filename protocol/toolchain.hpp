#pragma once

#include <string_view>

namespace vyra_protocol {

// The compiler that built this program, as the version reply announces it.
constexpr std::string_view toolchainVersion() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown compiler";
#endif
}

}  // namespace vyra_protocol
