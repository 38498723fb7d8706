// vyra_driver against the fake check server: a whole run with every way a check can end, one
// check at a time, the JUnit report, and a driver that cannot do its work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_steps.hpp"
#include "golden.hpp"
#include "subprocess.hpp"

extern char** environ;

namespace {

using namespace driver_steps;

const std::string server = FAKE_SERVER;
const std::string golden = GOLDEN_DIR;

using vyra_test::normalised;

TEST(DriverRun, ReportsEveryKindOfEndingAndGoesOnAfterCrashesAndHangs) {
    const std::string junit = tempPath("vyra_driver_junit.xml");
    const auto result = runDriver({"--timeout=1", "--junit=" + junit, server});
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(vyra_test::matchesGolden(normalised(result.err), golden + "/fake_run.stderr"));

    EXPECT_TRUE(vyra_test::matchesGolden(stableJunit(junit), golden + "/fake_run.junit.xml"));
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
         "2/10 fake.test.fails...FAIL (TestUnexpectedResult)\nexpected 1, found 2\n"
         "0 passed; 0 skipped; 1 failed.\n"},
        {{"--index=4"},
         1,
         "5/10 fake.test.logs two errors...OK\n[fake] (err): first\n[fake] (err): second\n"
         "0 passed; 0 skipped; 1 failed.\n2 errors were logged.\n"},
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

// A server of protocol 1 gives no error name: the driver still runs it, and says only FAIL.
TEST(DriverRun, StillRunsAnOlderServerThatGivesNoReason) {
    const std::string junit = tempPath("vyra_driver_v1_junit.xml");
    const auto result =
        runDriver({"--index=1", "--junit=" + junit, server, "--", "--listen=-", "--protocol=1"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "2/10 fake.test.fails...FAIL\nexpected 1, found 2\n0 passed; 0 skipped; 1 failed.\n");
    EXPECT_EQ(xpath(junit, "string(//testcase/failure/@type)"), "failed");
    // The message is what the check wrote first; the error's name stands in only without one.
    EXPECT_EQ(xpath(junit, "string(//testcase/failure/@message)"), "expected 1, found 2");
    std::filesystem::remove(junit);

    // A whole run over the older server ends as over a current one, but for the reasons.
    const auto older = runDriver({"--timeout=1", server, "--", "--listen=-", "--protocol=1"});
    const auto current = runDriver({"--timeout=1", server});
    ASSERT_TRUE(older.exited);
    EXPECT_EQ(older.exit_code, 1);
    std::string expected = normalised(current.err);
    const std::string reason = " (TestUnexpectedResult)";
    expected.erase(expected.find(reason), reason.size());
    EXPECT_EQ(normalised(older.err), expected);
}

// A server of protocol 2 does not mark its checks' output, so the driver sends it one check at
// a time; a current one gets several. The outcomes, the order and each check's output are the
// same, crash, hang and panic with checks queued behind them included.
TEST(DriverRun, RunsAServerThatDoesNotMarkOneCheckAtATimeWithTheSameReport) {
    const auto unmarked = runDriver({"--timeout=1", server, "--", "--listen=-", "--protocol=2"});
    const auto marked = runDriver({"--timeout=1", server});
    ASSERT_TRUE(unmarked.exited);
    EXPECT_EQ(unmarked.exit_code, 1);
    EXPECT_EQ(normalised(unmarked.err), normalised(marked.err));
    EXPECT_TRUE(vyra_test::matchesGolden(normalised(unmarked.err), golden + "/fake_run.stderr"));
}

// A runner of an earlier build announced the marks as version 3: the same report.
TEST(DriverRun, RunsARunnerThatAnnouncesVersionThreeWithTheSameReport) {
    const auto three = runDriver({"--timeout=1", server, "--", "--listen=-", "--protocol=3"});
    ASSERT_TRUE(three.exited);
    EXPECT_EQ(three.exit_code, 1);
    EXPECT_TRUE(vyra_test::matchesGolden(normalised(three.err), golden + "/fake_run.stderr"));
}

TEST(DriverRun, ListsTheChecksOnStandardOutput) {
    const auto result = runDriver({"--list", server, "--", "--listen=-", "--registry=passing"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "fake.test.passes\nfake.test.Π_Λ → passes too\nfake.test.skips\n");
    EXPECT_EQ(result.err, "");
}

struct Failure {
    std::vector<std::string> args;
    std::string err_pattern;
};

// Usage errors and servers that never become ready: the driver says why and exits with 2.
TEST(DriverRun, StopsWithStatusTwoWhenItCannotDoItsWork) {
    const Failure cases[] = {
        {{},
         "vyra_driver: no executable given \\(vyra_driver \\[OPTION...\\] EXECUTABLE [^\n]*\\)\n"},
        {{"-j", "0", server}, "vyra_driver: the number of jobs must be between 1 and 256\n"},
        {{"--timeout=soon", server}, "vyra_driver: --timeout needs a positive number of seconds\n"},
        {{"--index=1", "--name=x", server}, "vyra_driver: give --index or --name, not both\n"},
        {{"--verbose", server}, "vyra_driver: unknown option: --verbose\n"},
        {{"/nonexistent/server"},
         "vyra_driver: cannot start /nonexistent/server: No such file or directory\n"},
        {{"/bin/true"}, "vyra_driver: the check server exited with status 0 before it was ready\n"},
        // Ended at once, it may or may not have exited by itself by then.
        {{"/bin/echo", "--", "not a server"},
         "vyra_driver: the check server sent a malformed reply; (exited with status 0|terminated "
         "by signal SIGKILL) before it was ready\n"},
        {{"--timeout=0.3", "/bin/cat", "--"},
         "vyra_driver: the check server did not answer within the time limit\n"},
        {{server, "--", "--listen=-", "--registry=unknown"},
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

// The children of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state ppid ...", and the command may hold anything.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Its servers lead process groups of their own, which a terminal's interrupt does not reach: a
// driver ended by a signal ends them (a hanging check's server among them), then itself by that
// signal.
TEST(DriverRun, EndedByASignalItEndsItsServersFirst) {
    using namespace std::chrono_literals;
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const std::vector<std::string> args = {VYRA_DRIVER, "--timeout=100", "--index=6", server};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Whatever the test was started with, the driver starts with the signal's default.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, sig);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t driver = -1;
        ASSERT_EQ(::posix_spawn(&driver, argv[0], &actions, &attributes, argv.data(), environ), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);

        std::vector<pid_t> servers;
        for (int tries = 0; tries < 500 && servers.empty(); ++tries) {
            std::this_thread::sleep_for(10ms);
            servers = childrenOf(driver);
        }
        std::this_thread::sleep_for(200ms);  // the hanging check runs by now
        ::kill(driver, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(driver, &status, 0), driver);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        ASSERT_FALSE(servers.empty());
        for (const pid_t pid : servers) {
            for (int tries = 0; tries < 500 && !gone(pid); ++tries)
                std::this_thread::sleep_for(10ms);
            EXPECT_TRUE(gone(pid)) << "server " << pid << " outlived the driver";
        }
    }
}

}  // namespace
