// vyra_driver over the real vyra_check: two servers at once run all 36 checks, and the JUnit
// report is XML that an XML parser reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;

TEST(DriverOverVyraCheck, TwoServersRunAll36ChecksAndWriteReadableJUnit) {
    const std::string junit = tempPath("vyra_check_junit.xml");
    const auto result = runDriver({"-j", "2", "--junit=" + junit, VYRA_CHECK});
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");

    // Two servers finish in either order; every check's line is there once, the summary last.
    const std::vector<std::string> names =
        sortedLines(vyra_test::readFile(std::string(SERVER_GOLDEN_DIR) + "/vyra_check_names.txt"));
    ASSERT_EQ(names.size(), 36u);
    std::string expected;
    for (std::size_t i = 0; i < 36; ++i)
        expected += "/36 " + names[i] + "...OK\n";
    ASSERT_TRUE(result.err.ends_with("\nAll 36 tests passed.\n")) << result.err;
    std::vector<std::string> got = sortedLines(result.err);
    got.erase(std::remove(got.begin(), got.end(), "All 36 tests passed."), got.end());
    ASSERT_EQ(got.size(), 36u) << result.err;
    std::vector<std::string> got_names;
    for (const std::string& line : got) {
        const std::size_t slash = line.find("/36 ");
        ASSERT_NE(slash, std::string::npos) << line;
        ASSERT_TRUE(line.ends_with("...OK")) << line;
        got_names.push_back(line.substr(slash + 4, line.size() - slash - 4 - 5));
    }
    std::sort(got_names.begin(), got_names.end());
    EXPECT_EQ(got_names, names);

    EXPECT_TRUE(isWellFormedXml(junit));
    EXPECT_EQ(xpath(junit, "count(//testsuite/testcase)"), "36");
    EXPECT_EQ(xpath(junit, "count(//failure | //error | //skipped)"), "0");
    EXPECT_EQ(xpath(junit, "string(/testsuites/testsuite/@tests)"), "36");
    std::filesystem::remove(junit);
}

}  // namespace
