#pragma once

// Golden files: the one normaliser that makes a run's output comparable with them, and the
// comparison, which rewrites the golden file instead when VYRA_UPDATE_GOLDEN=1 is set.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vyra_test {

// Replaces what changes with every build, run or toolchain by one placeholder each:
//   - paths under the source tree become relative to it,
//   - code addresses "0x5581c0de" become "0x<addr>",
//   - line numbers of source locations ("file.cpp:123:5:" and "(file.cpp:123)") "<line>",
//   - the thread id of a panic line "<tid>",
//   - the directory of the standard library's headers ("/usr/include/c++/12/") "<toolchain>/",
//   - a JUnit time attribute's seconds "<time>".
//   - the count of the runner's frames folded below a check ("    ... <n> frames of the check
//     runner"), which the compiler's inlining decides.
// Columns stay: they do not move when lines are added above. In a stack trace the frames
// outside our code that have no source file (the C library's raise and abort) are left out.
std::string normalised(std::string_view text);

// The columns of the error return trace's lines ("file:<line>:5: 0x...") are where the compiler
// puts the location of a call: GCC at its opening parenthesis (in a macro, at the macro's
// name), clang at the start of the call (in a macro, at its end). The golden files and the
// tests' expected texts hold GCC's; in a clang build this replaces them by "<col>" so that both
// sides compare without them. Elsewhere it returns `text` unchanged.
std::string comparableColumns(std::string_view text);

// Whether `actual` equals the golden file at `path`. With VYRA_UPDATE_GOLDEN=1 in the
// environment it writes `actual` to the file instead and succeeds. A clang build compares with
// "clang/<name>" beside it where that exists (clang names functions of internal linkage in full
// in traces, where GCC gives their bare names); its update writes that file when its output
// differs from the GCC one beyond the columns.
::testing::AssertionResult matchesGolden(std::string_view actual, const std::string& path);

}  // namespace vyra_test
