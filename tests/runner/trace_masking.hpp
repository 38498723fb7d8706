#pragma once

#include <string>
#include <string_view>

namespace vyra_test {

// Makes a run's standard error comparable with a golden file: paths under `source_dir` become
// relative, and what changes with every build or run is replaced by a placeholder:
//   - code addresses "0x5581c0de" by "0x<addr>",
//   - line numbers of source locations ("file.cpp:123:5:" and "(file.cpp:123)") by "<line>",
//   - the thread id of a panic line by "<tid>",
//   - the directory of the standard library's headers ("/usr/include/c++/12/") by
//     "<toolchain>/",
// and the run loop's frames below a check body in a stack trace are left out.
// Columns stay: they do not move when lines are added above.
std::string maskTrace(std::string_view text, std::string_view source_dir);

}  // namespace vyra_test
