// vyra_driver over the real vyra_check: two servers at once run all 36 checks, and the JUnit
// report is XML that an XML parser reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "subprocess.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid())))
        .string();
}

// What xmllint's XPath evaluation gives for `expression` over the file.
std::string xpath(const std::string& file, const std::string& expression) {
    const auto result = vyra_test::runProcess({XMLLINT, "--xpath", expression, file});
    EXPECT_TRUE(result.exited && result.exit_code == 0) << expression << "\n" << result.err;
    std::string out = result.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

TEST(DriverOverVyraCheck, TwoServersRunAll36ChecksAndWriteReadableJUnit) {
    const std::string junit = tempPath("vyra_check_junit.xml");
    const auto result =
        vyra_test::runProcess({VYRA_DRIVER, "-j", "2", "--junit=" + junit, VYRA_CHECK},
                              {.input = {}, .timeout = 60s, .env = {}});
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

    const auto lint = vyra_test::runProcess({XMLLINT, "--noout", junit});
    EXPECT_TRUE(lint.exited && lint.exit_code == 0) << lint.err;
    EXPECT_EQ(xpath(junit, "count(//testsuite/testcase)"), "36");
    EXPECT_EQ(xpath(junit, "count(//failure | //error | //skipped)"), "0");
    EXPECT_EQ(xpath(junit, "string(/testsuites/testsuite/@tests)"), "36");
    std::filesystem::remove(junit);
}

}  // namespace
