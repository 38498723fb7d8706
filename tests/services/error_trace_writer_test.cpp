/*
 * Checks the text written for an error return trace: one line per entry, a note on entries left
 * out, or a reason why nothing can be resolved. Most tests feed made-up addresses through a
 * table-backed resolver, which fixes the exact output and records the lookups; the last one
 * records a real return address and resolves it without that table.
 */
#include "runner/services/error_trace_writer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "string_sink.hpp"

namespace {

using vyra_runner::CodeLocation;
using vyra_runner::ErrorTraceEntry;

// Resolves from a table; records which addresses it was asked for.
class TableResolver final : public vyra_runner::LocationResolver {
public:
    std::string_view unavailableReason() override { return reason; }
    bool locate(std::uintptr_t pc, CodeLocation& out) override {
        // Recorded before the lookup, so that misses are listed too; a miss leaves out untouched.
        asked.push_back(pc);
        const auto found = table.find(pc);
        if (found == table.end()) return false;
        out = found->second;
        return true;
    }

    std::string reason;
    std::map<std::uintptr_t, CodeLocation> table;
    std::vector<std::uintptr_t> asked;
};

class ErrorTraceTest : public ::testing::Test {
protected:
    std::string write(std::span<const ErrorTraceEntry> entries, std::uint64_t dropped) {
        // Cleared because one test calls this in a loop and judges each text by itself.
        written.clear();
        vyra_runner::writeErrorReturnTrace(entries, dropped, vyra_test::stringSink(&written),
                                           resolver);
        return written;
    }

    TableResolver resolver;
    std::string written;
};

TEST_F(ErrorTraceTest, WritesOneLinePerEntryResolvedBeforeItsReturnAddress) {
    // A return address points behind its call and may already belong to the next line, so the
    // lookup uses the byte before it: 0x1000 is resolved at 0xfff but printed as 0x1000. File,
    // line and function come from the resolver, the column from the entry.
    resolver.table[0x1000 - 1] = {"src/a.cpp", 12, "_ZN11vyra_runner6expectEb"};
    resolver.table[0x2abc - 1] = {"src/b.cpp", 40, "checkBody"};
    const ErrorTraceEntry entries[] = {{0x1000, 5}, {0x2abc, 17}, {0x3000, 9}};
    EXPECT_EQ(write(entries, 0),
              "src/a.cpp:12:5: 0x1000 in vyra_runner::expect(bool)\n"
              "src/b.cpp:40:17: 0x2abc in checkBody\n"
              "???:?:9: 0x3000 in ???\n");
    EXPECT_EQ(resolver.asked, (std::vector<std::uintptr_t>{0xfff, 0x2abb, 0x2fff}));
}

TEST_F(ErrorTraceTest, NotesTheLocationsLeftOut) {
    std::vector<ErrorTraceEntry> entries;
    // Two entries more than the 32 lines a trace holds; entry 1 has address 0x10 and is resolved
    // at 0xf.
    for (std::uintptr_t i = 1; i <= 34; ++i) {
        entries.push_back({i * 0x10, 1});
        resolver.table[i * 0x10 - 1] = {"f.cpp", static_cast<unsigned>(i), "f"};
    }
    struct Case {
        std::size_t stored;
        std::uint64_t dropped;
        std::size_t lines;
        std::string_view note;
    };
    // The note adds both kinds of loss: 34 stored entries lose 2 to the limit, and with 3 dropped
    // that makes 5.
    const Case cases[] = {
        {32, 0, 32, ""},
        {32, 1, 32, "(1 more location was left out of the trace)\n"},
        {32, 7, 32, "(7 more locations were left out of the trace)\n"},
        // More stored than a trace holds: the excess is left out as well.
        {34, 3, 32, "(5 more locations were left out of the trace)\n"},
        {0, 4, 0, "(4 more locations were left out of the trace)\n"},
    };
    for (const Case& c : cases) {
        const std::string text = write(std::span{entries}.first(c.stored), c.dropped);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = text.find(" in f\n", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.stored << " stored, " << c.dropped << " dropped";
        EXPECT_TRUE(text.ends_with(c.note)) << text;
        if (c.lines > 0) {
            // Starting with entry 1 shows that the excess is cut from the end of the trace.
            EXPECT_TRUE(text.starts_with("f.cpp:1:1: 0x10 in f\n")) << text;
        }
    }
}

TEST_F(ErrorTraceTest, WritesTheReasonInsteadWhenNothingCanBeResolved) {
    resolver.reason = "no debug info in ELF executable";
    const ErrorTraceEntry entries[] = {{0x1000, 5}, {0x2000, 6}};
    // The reason replaces the whole trace, the note on the 3 dropped entries included.
    EXPECT_EQ(write(entries, 3),
              "unable to write the error return trace: no debug info in ELF executable\n");
    EXPECT_TRUE(resolver.asked.empty());
}

TEST_F(ErrorTraceTest, EmptyTraceWritesNothing) {
    EXPECT_EQ(write({}, 0), "");
}

// Must not be inlined: the return address would then be that of an outer frame, not the line in
// failingStep.
[[gnu::noinline]] ErrorTraceEntry recordCaller(std::uint32_t column) {
    return {reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), column};
}

[[gnu::noinline]] ErrorTraceEntry failingStep(unsigned& line) {
    // clang-format off
    line = __LINE__; const ErrorTraceEntry entry = recordCaller(7);
    // clang-format on
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail jump
    return entry;
}

TEST(ErrorTraceWithDebugInfo, PointsAtTheRecordingCall) {
    unsigned line = 0;
    const ErrorTraceEntry entries[] = {failingStep(line)};
    std::string written;
    // With no resolver passed, the default one has to find the line in this test program's own
    // debug info.
    vyra_runner::writeErrorReturnTrace(entries, 0, vyra_test::stringSink(&written));
    const std::string location =
        "tests/services/error_trace_writer_test.cpp:" + std::to_string(line) + ":7: 0x";
    EXPECT_NE(written.find(location), std::string::npos) << written;
    EXPECT_TRUE(written.ends_with(" in (anonymous namespace)::failingStep(unsigned int&)\n"))
        << written;
}

}  // namespace
