/*
 * Runs vyra_driver and xmllint as child processes and turns their output into values a test can
 * compare. A run's standard error goes through namesRun or sortedLines; a JUnit report is written
 * to a path from tempPath and read back by xpath, stableJunit or isWellFormedXml once the driver
 * has ended. The temporary folder is the only state the calls share.
 */
#include "driver_steps.hpp"

#include "golden.hpp"
#include "lines.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace driver_steps {

using namespace std::chrono_literals;

vyra_test::ProcessResult runDriver(std::vector<std::string> args) {
    args.insert(args.begin(), VYRA_DRIVER);
    return vyra_test::runProcess(args, {.input = {}, .timeout = 60s, .env = {}});
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines = vyra_test::splitLines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> namesRun(const std::string& err) {
    std::vector<std::string> names;
    // Anchored at a line's start, so that a check's own output does not count in mid-line. "2/10
    // fake.test.fails...FAIL (TestUnexpectedResult)" gives fake.test.fails.
    const std::regex line(
        R"((?:^|\n)[0-9]+/[0-9]+ ([^\n]*)\.\.\.(?:OK|FAIL|SKIP|CRASH|TIMEOUT|NOT RUN))");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it)
        names.push_back((*it)[1]);
    return names;
}

namespace {

// One folder per test process, removed when the process ends, so that no run leaves files behind.
struct ProcessTempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("vyra_driver_tests." + std::to_string(::getpid()));
    ProcessTempFolder() { std::filesystem::create_directories(path); }
    ~ProcessTempFolder() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string tempPath(const std::string& name) {
    // Made at the first call and kept until the process exits, so files stay from one test to the
    // next unless a test removes them.
    static const ProcessTempFolder folder;
    return (folder.path / name).string();
}

std::string xpath(const std::string& file, const std::string& expression) {
    const auto result = vyra_test::runProcess({XMLLINT, "--xpath", expression, file});
    // A failure is recorded without stopping the test, and whatever was printed is still returned.
    EXPECT_TRUE(result.exited && result.exit_code == 0) << expression << "\n" << result.err;
    std::string out = result.out;
    // Trailing spaces of the value itself are lost along with xmllint's newline.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string stableJunit(const std::string& file) {
    const std::regex timestamp(
        R"(timestamp="[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")");
    const std::regex hostname(R"(hostname="[^"]+")");
    const std::string xml = vyra_test::readFile(file);
    // Both attributes must be there before masking, and a failure prints the whole report.
    EXPECT_TRUE(std::regex_search(xml, timestamp)) << xml;
    EXPECT_TRUE(std::regex_search(xml, hostname)) << xml;
    return vyra_test::normalised(
        std::regex_replace(std::regex_replace(xml, timestamp, R"(timestamp="<timestamp>")"),
                           hostname, R"(hostname="<host>")"));
}

testing::AssertionResult isWellFormedXml(const std::string& file) {
    const auto lint = vyra_test::runProcess({XMLLINT, "--noout", file});
    if (lint.exited && lint.exit_code == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << lint.err;
}

}  // namespace driver_steps
