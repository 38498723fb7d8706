#pragma once

#include <string>

namespace vyra_driver {

// printf into a string of whatever length the text needs; nothing is cut off.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);

}  // namespace vyra_driver
