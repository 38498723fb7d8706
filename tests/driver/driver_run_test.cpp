// vyra_driver against the fake check server: a whole run with every way a check can end, one
// check at a time, the JUnit report, and a driver that cannot do its work.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;

const std::string server = FAKE_SERVER;
const std::string golden = GOLDEN_DIR;

// Thread ids and times differ from run to run.
std::string normalised(std::string text) {
    text = std::regex_replace(text, std::regex("thread [0-9]+ panic"), "thread N panic");
    return std::regex_replace(text, std::regex("time=\"[0-9.]+\""), "time=\"T\"");
}

TEST(DriverRun, ReportsEveryKindOfEndingAndGoesOnAfterCrashesAndHangs) {
    const std::string junit = tempPath("vyra_driver_junit.xml");
    const auto result = runDriver({"--timeout=1", "--junit=" + junit, server});
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(normalised(result.err), vyra_test::readFile(golden + "/fake_run.stderr"));

    const std::string xml = vyra_test::readFile(junit);
    EXPECT_EQ(normalised(xml), vyra_test::readFile(golden + "/fake_run.junit.xml"));
    EXPECT_TRUE(isWellFormedXml(junit));
    std::filesystem::remove(junit);
}

TEST(DriverRun, SeveralServersAtOnceGiveTheSameOutcomes) {
    const auto serial = runDriver({"--timeout=1", server});
    const auto parallel = runDriver({"-j", "4", "--timeout=1", server});
    ASSERT_TRUE(parallel.exited);
    EXPECT_EQ(parallel.exit_code, 1);
    EXPECT_EQ(sortedLines(normalised(parallel.err)), sortedLines(normalised(serial.err)));
}

struct SingleCheck {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
};

TEST(DriverRun, RunsOneCheckByIndexOrExactName) {
    const SingleCheck cases[] = {
        {{"--index=0"}, 0, "1/10 fake.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--name=fake.test.passes"}, 0, "1/10 fake.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--index=2"}, 0, "3/10 fake.test.skips...SKIP\n0 passed; 1 skipped; 0 failed.\n"},
        {{"--name=fake.test.XML <&>\"' and π₁ → Π_Λ"},
         0,
         "9/10 fake.test.XML <&>\"' and π₁ → Π_Λ...OK\nAll 1 tests passed.\n"},
        {{"--index=1"},
         1,
         "2/10 fake.test.fails...FAIL\nexpected 1, found 2\n0 passed; 0 skipped; 1 failed.\n"},
        {{"--index=4"},
         1,
         "5/10 fake.test.logs two errors...OK\n[fake] (err): first\n[fake] (err): second\n"
         "All 1 tests passed.\n2 errors were logged.\n"},
        {{"--index=10"}, 2, "vyra_driver: there is no check with index 10 (the server has 10)\n"},
        {{"--name=fake.test.pass"}, 2, "vyra_driver: there is no check named \"fake.test.pass\"\n"},
    };
    for (const SingleCheck& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(server);
        const auto result = runDriver(args);
        ASSERT_TRUE(result.exited) << c.args[0];
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

TEST(DriverRun, ListsTheChecksOnStandardOutput) {
    const auto result = runDriver({"--list", server, "--listen=-", "--registry=passing"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "fake.test.passes\nfake.test.Π_Λ → passes too\nfake.test.skips\n");
    EXPECT_EQ(result.err, "");
}

// Output that cannot be written is a failure of the driver, not a success.
TEST(DriverRun, StandardOutputThatCannotBeWrittenEndsWithStatusTwo) {
    const std::vector<std::string> rows[] = {
        {"--help"},
        {"--list", server, "--listen=-", "--registry=passing"},
    };
    for (const auto& args : rows) {
        std::vector<std::string> argv{"/bin/sh", "-c", R"(exec "$0" "$@" >/dev/full)",
                                      VYRA_DRIVER};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = vyra_test::runProcess(argv);
        ASSERT_TRUE(result.exited) << args[0];
        EXPECT_EQ(result.exit_code, 2) << args[0];
        EXPECT_EQ(result.err, "vyra_driver: cannot write to standard output\n") << args[0];
    }
}

struct Failure {
    std::vector<std::string> args;
    std::string err_pattern;
};

// Usage errors and servers that never become ready: the driver says why and exits with 2.
TEST(DriverRun, StopsWithStatusTwoWhenItCannotDoItsWork) {
    const Failure cases[] = {
        {{}, "vyra_driver: no executable given\nusage: [^]*"},
        {{"-j", "0", server}, "vyra_driver: the number of jobs must be between 1 and 256\n[^]*"},
        {{"--timeout=soon", server},
         "vyra_driver: --timeout needs a positive number of seconds\n[^]*"},
        {{"--index=1", "--name=x", server}, "vyra_driver: give --index or --name, not both\n[^]*"},
        {{"--verbose", server}, "vyra_driver: unknown option: --verbose\n[^]*"},
        {{"/nonexistent/server"},
         "vyra_driver: cannot start /nonexistent/server: No such file or directory\n"},
        {{"/bin/true"}, "vyra_driver: the check server exited with status 0 before it was ready\n"},
        {{"/bin/echo", "not a server"},
         "vyra_driver: the check server sent a malformed reply; exited with status 0 before it "
         "was ready\n"},
        {{"--timeout=0.3", "/bin/cat", "-"},
         "vyra_driver: the check server did not answer within the time limit\n"},
        {{server, "--listen=-", "--registry=unknown"},
         "vyra_driver: the check server terminated by signal SIGABRT before it was ready; its "
         "standard error:\nthread [0-9]+ panic: unrecognized command line argument\n\n"},
    };
    for (const Failure& c : cases) {
        const auto result = runDriver(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_FALSE(result.timed_out) << what;
        ASSERT_TRUE(result.exited) << what;
        EXPECT_EQ(result.exit_code, 2) << what;
        EXPECT_TRUE(std::regex_match(result.err, std::regex(c.err_pattern))) << what << "\n"
                                                                             << result.err;
    }
}

}  // namespace
