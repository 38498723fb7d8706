#include "driver/formatted.hpp"

#include <cstdarg>
#include <cstdio>

namespace vyra_driver {

// A C variadic, not a pack: the format attribute lets the compiler check every call.
std::string formatted(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The string's terminating null is writable, so the whole text and its null fit.
        if (std::vsnprintf(text.data(), text.size() + 1, format, again) != length) text.clear();
    }
    va_end(again);
    return text;
}

}  // namespace vyra_driver
