// Fatal signals and fatal stops, watched from outside in the statically linked helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lines.hpp"
#include "static_build.hpp"
#include "subprocess.hpp"

namespace {

// The line of the helper's source that holds `marker`.
unsigned helperLineOf(std::string_view marker) {
    const std::vector<std::string> lines =
        vyra_test::splitLines(vyra_test::readFile(SERVICES_CRASH_HELPER_SOURCE));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(marker) != std::string::npos) return static_cast<unsigned>(i + 1);
    // ADD_FAILURE does not end the test, so the caller goes on with 0, which is no line of any
    // source.
    ADD_FAILURE() << "no line holds " << marker;
    return 0;
}

// The mode is the helper's single argument. WithoutDebugInfo passes its stripped copy as the
// program instead of the default.
vyra_test::ProcessResult runHelper(const std::string& mode,
                                   const std::string& program = SERVICES_CRASH_HELPER) {
    return vyra_test::runProcess({program, mode});
}

// Names in a fatal-signal report are demangled without the heap only where the static
// libstdc++ provides its callback demangler; a sanitized build is linked dynamically.
#define SKIP_UNLESS_STATIC()                                               \
    VYRA_SKIP_UNLESS_STATIC(                                               \
        "a dynamically linked helper (sanitized build) leaves names in a " \
        "signal handler mangled")

// Builds the pattern of one stack line. Both arguments go in as regex text, so callers escape
// parentheses, and line may be a number or \d+. As long as they add no group, group 1 is the
// address without its 0x: for "[0x4011a6]" it holds "4011a6".
std::string frameOf(const std::string& function, const std::string& line) {
    return "    at " + function + " \\(.*tests/services/crash_helper\\.cpp:" + line +
           "\\) \\[0x([0-9a-f]+)\\]";
}

TEST(FatalSignal, ReportsTheSignalAndTheStackFromTheFaultingFrame) {
    SKIP_UNLESS_STATIC();
    struct Case {
        const char* mode;
        const char* report;  // pattern of the first line
        const char* function;
        int signal;
    };
    const Case cases[] = {
        {"segv", "Segmentation fault at address 0x0", "crash_helper::dereferenceNull\\(\\)",
         SIGSEGV},
        {"fpe", "Arithmetic exception at address 0x([0-9a-f]+)", "crash_helper::divideByZero\\(\\)",
         SIGFPE},
        {"ill", "Illegal instruction at address 0x([0-9a-f]+)",
         "crash_helper::executeIllegalInstruction\\(\\)", SIGILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const vyra_test::ProcessResult result = runHelper(c.mode);
        // The helper must die of the signal itself, not exit with a code once the report is
        // written; otherwise its parent could not tell what happened.
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(result.signal, c.signal);
        const std::vector<std::string> lines = vyra_test::splitLines(result.err);
        // The report, the faulting frame and at least one caller. The assertion also guards the
        // indexing below.
        ASSERT_GE(lines.size(), 3u) << result.err;
        std::smatch report, frame;
        // The matches point into lines, so that vector must stay unchanged while report and frame
        // are in use.
        ASSERT_TRUE(std::regex_match(lines[0], report, std::regex{c.report})) << result.err;
        ASSERT_TRUE(std::regex_match(lines[1], frame, std::regex{frameOf(c.function, "\\d+")}))
            << result.err;
        // For these two the kernel's address is the instruction's, the first frame's own.
        if (report.size() > 1) {
            // The groups are compared as text, so the report and the frame must write the address
            // with the same digits and the same padding. The segv pattern has no group, which
            // leaves report.size() at 1 and skips this.
            EXPECT_EQ(report[1], frame[1]) << result.err;
        }
        // Reaching main shows that the unwinding got past the signal frame and through all the
        // callers.
        EXPECT_NE(result.err.find("\n    at main ("), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("heap allocation"), std::string::npos) << result.err;
    }
}

TEST(FatalSignal, FirstFrameIsTheFaultingLine) {
    SKIP_UNLESS_STATIC();
    const vyra_test::ProcessResult result = runHelper("segv");
    const std::vector<std::string> lines = vyra_test::splitLines(result.err);
    ASSERT_GE(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "Segmentation fault at address 0x0");
    // Stricter than the \d+ above: the exact line is wanted. Looking up the byte before the
    // address, as is right for a return address, could name an earlier line here.
    const std::string line = std::to_string(helperLineOf("marker: null dereference"));
    EXPECT_TRUE(std::regex_match(lines[1],
                                 std::regex{frameOf("crash_helper::dereferenceNull\\(\\)", line)}))
        << result.err;
}

// Once the stack is used up there is no room on it for a handler's frame. Without an alternate
// stack the process would die with no report at all.
TEST(FatalSignal, ReportsAStackOverflowFromTheAlternateStack) {
    SKIP_UNLESS_STATIC();
    const vyra_test::ProcessResult result = runHelper("overflow");
    EXPECT_EQ(result.signal, SIGSEGV);
    // The faulting address depends on where the stack lies, so only the text before its digits is
    // checked.
    EXPECT_TRUE(result.err.starts_with("Segmentation fault at address 0x")) << result.err;
    // The frame is searched for anywhere, and main is not expected. The failure message is cut
    // because a trace of endless recursion can be very long.
    EXPECT_NE(result.err.find("\n    at crash_helper::recurseForever(int) ("), std::string::npos)
        << result.err.substr(0, 2000);
}

// Not limited to the static build: the stop is an ordinary call, not a signal handler, so
// demangling may use the heap.
TEST(FatalStop, WritesThePanicLineAndTheCallersStackThenAborts) {
    const vyra_test::ProcessResult result = runHelper("panic");
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGABRT);
    const std::vector<std::string> lines = vyra_test::splitLines(result.err);
    ASSERT_GE(lines.size(), 3u) << result.err;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex{"thread [0-9]+ panic: something broke"}))
        << result.err;
    const std::string line = std::to_string(helperLineOf("marker: fatal stop"));
    // The first frame must already be the caller's, so the functions that write the report may not
    // show up in the trace.
    EXPECT_TRUE(std::regex_match(lines[1],
                                 std::regex{frameOf("crash_helper::stopWithMessage\\(\\)", line)}))
        << result.err;
    EXPECT_NE(result.err.find("\n    at main ("), std::string::npos) << result.err;
}

TEST(ErrorTraceInStaticExecutable, NamesFileLineColumnAndFunction) {
    const vyra_test::ProcessResult result = runHelper("trace");
    EXPECT_TRUE(result.exited);
    const std::string line = std::to_string(helperLineOf("marker: error return"));
    // regex_match has to cover all of stderr, and a dot does not match a newline, so this one line
    // must be the whole output. Column 12 is fixed in the pattern: indenting the marked statement
    // differently in the helper breaks the test.
    EXPECT_TRUE(std::regex_match(
        result.err, std::regex{".*tests/services/crash_helper\\.cpp:" + line +
                               ":12: 0x[0-9a-f]+ in crash_helper::failingStep\\(\\)\n"}))
        << result.err;
}

// Copies of the helper without debug information, as a stripped executable would be.
class WithoutDebugInfo : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/strip")) GTEST_SKIP() << "no strip(1) here";
        const std::string flag = GetParam();
        // The flag and the process id keep test processes that run at the same time from stripping
        // or deleting each other's copy.
        program =
            ::testing::TempDir() + "services_crash_helper" + flag + std::to_string(::getpid());
        std::filesystem::copy_file(SERVICES_CRASH_HELPER, program,
                                   std::filesystem::copy_options::overwrite_existing);
        const vyra_test::ProcessResult strip =
            vyra_test::runProcess({"/usr/bin/strip", flag, program});
        // A failed assertion here keeps the test body from running on a copy that was not
        // stripped.
        ASSERT_TRUE(strip.exited && strip.exit_code == 0) << strip.err;
    }
    // GoogleTest calls this even when SetUp skipped or failed before copying. remove() then just
    // returns false, since a missing file is no error to it.
    void TearDown() override { std::filesystem::remove(program); }

    std::string program;
};

// All of stderr is compared, for both flags: even where --strip-debug keeps the symbols, this
// trace gives the reason and no frames.
TEST_P(WithoutDebugInfo, ErrorTraceGivesTheReason) {
    const vyra_test::ProcessResult result = runHelper("trace", program);
    EXPECT_EQ(result.err,
              "unable to write the error return trace: no debug info in ELF executable\n");
}

TEST_P(WithoutDebugInfo, FatalSignalStillReportsAddresses) {
    SKIP_UNLESS_STATIC();
    const vyra_test::ProcessResult result = runHelper("segv", program);
    EXPECT_EQ(result.signal, SIGSEGV);
    const std::vector<std::string> lines = vyra_test::splitLines(result.err);
    ASSERT_GE(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "Segmentation fault at address 0x0");
    // Symbols, when kept, still name the functions; files and lines are gone.
    const std::string function = std::string{GetParam()} == "--strip-debug"
                                     ? "crash_helper::dereferenceNull\\(\\)"
                                     : "\\?\\?\\?";
    EXPECT_TRUE(std::regex_match(lines[1], std::regex{"    at " + function + " \\[0x[0-9a-f]+\\]"}))
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Strip, WithoutDebugInfo, ::testing::Values("--strip-all", "--strip-debug"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the flags with their dashes cannot serve.
                             return std::string{info.param} == "--strip-all" ? "All" : "DebugOnly";
                         });

}  // namespace
