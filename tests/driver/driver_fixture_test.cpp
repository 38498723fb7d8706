// vyra_driver over fixture executables of the real runner: a check that crashes its server or
// makes a fatal stop ends as a crash, with the server's report, while the other check passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "driver_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;

// A registry of two checks whose second one ends its server.
struct Ending {
    const char* name;
    const char* fixture;
    std::string signal;
    std::string report;  // a pattern for what the server wrote before it died
};

// GoogleTest (and so `ctest -N`) shows a case by its name, not by its bytes.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class DriverOverFixtures : public testing::TestWithParam<Ending> {};

TEST_P(DriverOverFixtures, OneCheckEndsItsServerAndTheOtherStillPasses) {
    const Ending& c = GetParam();
    const std::string junit = tempPath(std::string(c.name) + "_junit.xml");
    const auto result = runDriver({"-j", "2", "--junit=" + junit, c.fixture});
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1);

    const std::string& err = result.err;
    EXPECT_TRUE(std::regex_search(err, std::regex(R"((^|\n)1/2 fixture\.test\.passes\.\.\.OK\n)")))
        << err;
    EXPECT_TRUE(std::regex_search(
        err, std::regex(R"((^|\n)2/2 [^\n]+\.\.\.CRASH \(the server terminated by signal )" +
                        c.signal + R"(\)\n)" + c.report)))
        << err;
    EXPECT_TRUE(err.ends_with("\n1 passed; 0 skipped; 1 failed.\n1 tests crashed.\n")) << err;

    EXPECT_TRUE(isWellFormedXml(junit));
    EXPECT_EQ(xpath(junit, "count(//testcase)"), "2");
    EXPECT_EQ(xpath(junit, "count(//testcase/error[@type='crash'])"), "1");
    EXPECT_EQ(xpath(junit, "count(//testcase[not(*)])"), "1");
    std::filesystem::remove(junit);
}

// Every outcome line as terminal mode writes it on a terminal, the reason of a failure included,
// and in the JUnit report of two rounds each failure's message, trace and round.
TEST(DriverOverFixtureBasic, WritesTheOutcomeLinesOfTerminalModeAndTheErrorNames) {
    const std::string junit = tempPath("fixture_basic_junit.xml");
    const auto result = runDriver({"--junit=" + junit, "--repeat=2", FIXTURE_BASIC});
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1);
    const char* const lines[] = {
        "1/10 fixture.test.passes...OK",
        "2/10 fixture.test.fails expect...FAIL (TestUnexpectedResult)",
        "3/10 fixture.test.fails approx...FAIL (TestExpectedApproxEqAbs)",
        "4/10 fixture.test.fails approx f32...FAIL (TestExpectedApproxEqAbs)",
        "5/10 fixture.test.skips...SKIP",
        "6/10 fixture.test.leaks...OK",
        "7/10 fixture.test.logs err...OK",
        "8/10 fixture.test.logs warn and info...OK",
        "9/10 fixture.test.nested failure...FAIL (TestUnexpectedResult)",
        "10/10 fixture.test.deep trace...FAIL (TestUnexpectedResult)",
    };
    // The outcome lines in registry order, each followed by what its check wrote.
    std::istringstream err(result.err);
    std::size_t next = 0;
    for (std::string line; std::getline(err, line) && next < std::size(lines);)
        if (line == lines[next]) ++next;
    EXPECT_EQ(next, std::size(lines))
        << lines[std::min(next, std::size(lines) - 1)] << " is missing or out of order:\n"
        << result.err;
    EXPECT_TRUE(
        result.err.ends_with("\n4 passed; 2 skipped; 14 failed.\n4 errors were logged.\n"
                             "2 tests leaked memory.\n2 of 2 rounds failed: 1, 2.\n"))
        << result.err;
    // Terminal mode on a file gives the same verdicts: the same "FAIL (...)" for each failure.
    const auto terminal_mode = vyra_test::runProcess({FIXTURE_BASIC});
    for (const char* line : lines) {
        const std::string_view l = line;
        if (const auto fail = l.find("...FAIL ("); fail != std::string_view::npos) {
            EXPECT_NE(terminal_mode.err.find(std::string(l.substr(fail + 3)) + "\n"),
                      std::string::npos)
                << line;
        }
    }

    EXPECT_TRUE(isWellFormedXml(junit));
    // One suite per round, each with every check once and its round named.
    EXPECT_EQ(xpath(junit, "count(/testsuites/testsuite)"), "2");
    for (const std::string round : {"1", "2"}) {
        const std::string suite = "/testsuites/testsuite[" + round + "]";
        EXPECT_EQ(xpath(junit, "string(" + suite + "/@name)"),
                  "fixture_basic round " + round + "/2");
        EXPECT_EQ(xpath(junit, "string(" + suite + "/properties/property[@name='round']/@value)"),
                  round + "/2");
        EXPECT_EQ(xpath(junit, "count(" + suite + "/testcase)"), "10");
        // Five failed checks, and the leak and the logged error that the summary counts apart.
        EXPECT_EQ(xpath(junit, "string(" + suite + "/@failures)"), "7");
        EXPECT_EQ(xpath(junit, "string(" + suite + "/@skipped)"), "1");
        const std::string approx = suite + "/testcase[@name='fails approx']/failure";
        EXPECT_EQ(xpath(junit, "string(" + approx + "/@type)"), "TestExpectedApproxEqAbs");
        EXPECT_EQ(xpath(junit, "string(" + approx + "/@message)"),
                  "actual 6.000001e-1, not within absolute tolerance 1e-10 of expected 6e-1");
        EXPECT_TRUE(std::regex_match(
            xpath(junit, "string(" + approx + ")"),
            // All the check wrote: the message, then the trace.
            std::regex(
                R"(actual 6\.000001e-1, not within absolute tolerance 1e-10 of expected 6e-1\n)"
                R"([^\n]*runner/expect\.cpp:[0-9]+:[0-9]+: 0x[0-9a-f]+ in )"
                R"(vyra_runner::expectApproxEqAbs\(double, double, double\)\n)"
                R"([^\n]*fixture_basic\.cpp:[0-9]+:[0-9]+: 0x[0-9a-f]+ in )"
                R"(\(anonymous namespace\)::failsApprox\(\))")))
            << xpath(junit, "string(" + approx + ")");
        // Without a message of its own a failure is named by its error.
        EXPECT_EQ(
            xpath(junit, "string(" + suite + "/testcase[@name='fails expect']/failure/@message)"),
            "TestUnexpectedResult");
        EXPECT_TRUE(xpath(junit, "string(" + suite + "/testcase[@name='deep trace']/failure)")
                        .ends_with("(10 more locations were left out of the trace)"));
        EXPECT_EQ(xpath(junit, "string(" + suite + "/testcase[@name='leaks']/failure/@type)"),
                  "leak");
        EXPECT_EQ(xpath(junit, "string(" + suite + "/testcase[@name='logs err']/failure/@type)"),
                  "logged errors");
    }
    std::filesystem::remove(junit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriverOverFixtures,
    testing::Values(Ending{"Crash", FIXTURE_CRASH, "SIGSEGV",
                           R"(Segmentation fault at address 0x0\n    at [^\n]*writesThroughNull)"},
                    Ending{"Panic", FIXTURE_PANIC, "SIGABRT",
                           R"(thread [0-9]+ panic: fixture panic\n    at )"}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
