#pragma once

// The filter syntax of check names that the runner's --filter and the driver's --filter (and
// GTEST_FILTER) share.

#include <string>
#include <string_view>

namespace vyra_runner {

// A glob over a whole name: '*' matches any run of characters (also none), '?' any one
// character (a UTF-8 code point), and '\' makes the character after it literal.
bool globMatches(std::string_view pattern, std::string_view name);

// A filter as GoogleTest's --gtest_filter takes it: patterns separated by ':'; from the first
// pattern that starts with '-' on, the patterns exclude. A name is selected when it matches a
// positive pattern (or there are none) and no negative one. '\' escapes ':', '-', '*', '?'
// and itself, so that any name can be written.
bool filterMatches(std::string_view filter, std::string_view name);

// `name` as a filter that selects exactly it: its special characters escaped.
std::string escapedForFilter(std::string_view name);

}  // namespace vyra_runner
