#include "runner/services/symbolizer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace symbolizer_probe {

[[gnu::noinline]] std::uintptr_t returnAddress() {
    return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

// The call below is inlined into outerFunction, so its return address has two source frames.
[[gnu::always_inline]] inline std::uintptr_t inlinedCallSite(unsigned& line) {
    // clang-format off
    line = __LINE__; const std::uintptr_t address = returnAddress();
    // clang-format on
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail jump
    return address;
}

[[gnu::noinline]] std::uintptr_t outerFunction(unsigned& inner_line, unsigned& outer_line) {
    // clang-format off
    outer_line = __LINE__; const std::uintptr_t address = inlinedCallSite(inner_line);
    // clang-format on
    asm volatile("" ::: "memory");
    return address;
}

}  // namespace symbolizer_probe

namespace {

std::string demangled(const char* name, bool may_allocate = true) {
    char storage[512];
    vyra_runner::TextBuffer text{storage};
    vyra_runner::appendDemangled(text, name, may_allocate);
    return std::string{text.view()};
}

bool endsWith(const char* text, std::string_view suffix) {
    return text != nullptr && std::string_view{text}.ends_with(suffix);
}

TEST(Symbolizer, ResolvesInlinedAndOuterFramesOfThisFile) {
    vyra_runner::initSymbolizer();
    ASSERT_EQ(vyra_runner::debugInfoProblem(), "");

    unsigned inner_line = 0, outer_line = 0;
    const std::uintptr_t address = symbolizer_probe::outerFunction(inner_line, outer_line);
    vyra_runner::PcFrames frames;
    ASSERT_TRUE(vyra_runner::resolvePc(address - 1, frames));
    ASSERT_EQ(frames.count, 2u);

    const vyra_runner::SourceFrame& inner = frames.frames[0];
    EXPECT_TRUE(endsWith(inner.file, "tests/services/symbolizer_test.cpp")) << inner.file;
    EXPECT_EQ(inner.line, inner_line);
    EXPECT_EQ(demangled(inner.function), "symbolizer_probe::inlinedCallSite(unsigned int&)");

    const vyra_runner::SourceFrame& outer = frames.frames[1];
    EXPECT_TRUE(endsWith(outer.file, "tests/services/symbolizer_test.cpp")) << outer.file;
    EXPECT_EQ(outer.line, outer_line);
    // Whatever the compiler: a path that names the file, not one glued onto the build folder.
    EXPECT_EQ(::access(inner.file, F_OK), 0) << inner.file;
    EXPECT_EQ(::access(outer.file, F_OK), 0) << outer.file;
    EXPECT_EQ(demangled(outer.function),
              "symbolizer_probe::outerFunction(unsigned int&, unsigned int&)");
}

TEST(Symbolizer, TakesTheAbsoluteNameOutOfAPathGluedOntoItsFolder) {
    const std::string here = __FILE__;  // absolute: CMake gives compilers absolute paths
    ASSERT_TRUE(here.starts_with("/")) << here;
    struct Case {
        std::string joined;
        std::string expected;
    };
    const Case cases[] = {
        // libbacktrace's join of clang's compilation folder and an absolute name.
        {"/no/such/build//no/such/source.cpp", "/no/such/source.cpp"},
        {"/no/such/build/" + here, here},
        // Nothing glued: kept.
        {here, here},
        {"relative/file.cpp", "relative/file.cpp"},
        {"/no/such/file.cpp", "/no/such/file.cpp"},
        // A folder written with a final '/' before a relative name: the file exists as written.
        {"/" + here, "/" + here},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(vyra_runner::sourcePath(c.joined.c_str())), c.expected) << c.joined;
    EXPECT_EQ(vyra_runner::sourcePath(nullptr), nullptr);
}

TEST(Symbolizer, DemanglesAndKeepsOtherNames) {
    struct Case {
        const char* name;
        std::string_view expected;
    };
    const Case cases[] = {
        {"_ZN11vyra_runner6expectEb", "vyra_runner::expect(bool)"},
        {"_ZN4demo6targetIdEEiT_", "int demo::target<double>(double)"},
        {"main", "main"},
        {"_Z_not_really_mangled", "_Z_not_really_mangled"},  // invalid: kept as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(demangled(c.name), c.expected) << c.name;
}

}  // namespace
