// vyra_driver over fixture executables of the real runner: a check that crashes its server or
// makes a fatal stop ends as a crash, with the server's report, while the other check passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>

#include "driver_steps.hpp"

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

INSTANTIATE_TEST_SUITE_P(
    Table, DriverOverFixtures,
    testing::Values(Ending{"Crash", FIXTURE_CRASH, "SIGSEGV",
                           R"(Segmentation fault at address 0x0\n    at [^\n]*writesThroughNull)"},
                    Ending{"Panic", FIXTURE_PANIC, "SIGABRT",
                           R"(thread [0-9]+ panic: fixture panic\n    at )"}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
