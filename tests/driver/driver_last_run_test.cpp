// --fail-fast, --rerun-failed and the record of the last run, through the driver over a copy of
// fixture_basic of each test's own (the record lies beside the executable): the first run, a
// rerun of what failed, no record, a corrupt one, one of another executable, checks renamed
// since; and the exit status CTest reads for a skipped check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "driver_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;

// fixture_basic as it registers its checks; the 3 that pass or skip first, then the 7 that do
// not pass (a failure, a leak or a logged error each).
const std::vector<std::string> registry = {
    "fixture.test.passes",         "fixture.test.fails expect",
    "fixture.test.fails approx",   "fixture.test.fails approx f32",
    "fixture.test.skips",          "fixture.test.leaks",
    "fixture.test.logs err",       "fixture.test.logs warn and info",
    "fixture.test.nested failure", "fixture.test.deep trace",
};
const std::vector<std::string> not_passed = {
    "fixture.test.fails expect", "fixture.test.fails approx", "fixture.test.fails approx f32",
    "fixture.test.leaks",        "fixture.test.logs err",     "fixture.test.nested failure",
    "fixture.test.deep trace",
};

// A copy of fixture_basic in a folder of the test's own, so that its record is the test's.
std::string freshExecutable(const std::string& name) {
    const std::string dir = tempPath(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string program = dir + "/fixture_basic";
    std::filesystem::copy_file(FIXTURE_BASIC, program);
    return program;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DriverLastRun, FailFastStartsNothingAfterTheFirstFailureAndReportsTheRestAsNotRun) {
    const std::string program = freshExecutable("fail_fast");
    const std::string junit = program + ".xml";
    const auto run = runDriver({"--fail-fast", "--junit=" + junit, program});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 1);
    // No record yet: registry order, and the first failure is the second check.
    EXPECT_NE(run.err.find("1/10 fixture.test.passes...OK\n2/10 fixture.test.fails expect..."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("3/10 fixture.test.fails approx...NOT RUN\n"), std::string::npos);
    EXPECT_NE(run.err.find("10/10 fixture.test.deep trace...NOT RUN\n"), std::string::npos);
    EXPECT_EQ(namesRun(run.err), registry);
    EXPECT_TRUE(run.err.ends_with("1 passed; 0 skipped; 1 failed.\n8 tests were not run.\n"))
        << run.err;
    EXPECT_EQ(xpath(junit,
                    "count(//testcase/skipped[@message='not run: --fail-fast stopped the "
                    "run at the first failure'])"),
              "8");
    EXPECT_EQ(xpath(junit, "string(//testsuite/@skipped)"), "8");
    EXPECT_TRUE(isWellFormedXml(junit));
}

TEST(DriverLastRun, RerunFailedRunsWhatDidNotPassLastTime) {
    const std::string program = freshExecutable("rerun");
    const auto none = runDriver({"--rerun-failed", program});
    ASSERT_TRUE(none.exited) << none.err;
    EXPECT_TRUE(none.err.starts_with("vyra_driver: no record of a last run in " + program +
                                     ".last-run; running every selected check\n"))
        << none.err;
    EXPECT_EQ(namesRun(none.err), registry);

    const auto rerun = runDriver({"--rerun-failed", program});
    ASSERT_TRUE(rerun.exited) << rerun.err;
    EXPECT_EQ(rerun.exit_code, 1);
    EXPECT_EQ(namesRun(rerun.err), not_passed) << rerun.err;
    // Still failing: the next rerun takes the same ones.
    EXPECT_EQ(namesRun(runDriver({"--rerun-failed", program}).err), not_passed);

    // Only the passing checks: nothing left to rerun.
    const auto passing = runDriver({"--filter=*passes:*skips:*warn*", program});
    ASSERT_EQ(passing.exit_code, 0) << passing.err;
    const auto nothing = runDriver({"--rerun-failed", "--filter=*passes:*skips:*warn*", program});
    EXPECT_EQ(nothing.exit_code, 0) << nothing.err;
    EXPECT_TRUE(
        nothing.err.starts_with("vyra_driver: every selected check passed in the last run (" +
                                program + ".last-run); none to rerun\n"))
        << nothing.err;
    EXPECT_TRUE(namesRun(nothing.err).empty()) << nothing.err;
}

TEST(DriverLastRun, ACheckRenamedSinceIsRerunAsANewOne) {
    const std::string program = freshExecutable("renamed");
    ASSERT_TRUE(runDriver({program}).exited);
    // The record knows the passing check by an older name.
    const std::string record = program + ".last-run";
    std::string text = readAll(record);
    const std::string old_line = " fixture.test.passes\n";
    ASSERT_NE(text.find(old_line), std::string::npos) << text;
    text.replace(text.find(old_line), old_line.size(), " fixture.test.passes (old name)\n");
    std::ofstream(record, std::ios::trunc) << text;

    const auto rerun = runDriver({"--rerun-failed", program});
    std::vector<std::string> expected = not_passed;
    expected.insert(expected.begin(), "fixture.test.passes");
    EXPECT_EQ(namesRun(rerun.err), expected) << rerun.err;
    // The old name is gone from the record.
    EXPECT_EQ(readAll(record).find("(old name)"), std::string::npos);
}

TEST(DriverLastRun, ARecordThatCannotBeUsedIsSaidAndEveryCheckRuns) {
    const std::string program = freshExecutable("unusable");
    const std::string record = program + ".last-run";
    std::ofstream(record) << "vyra_driver last run 1\nexecutable " << program
                          << "\npassed 0.1 fixture.test.passes\nfailed zero fixture.test.leaks\n";
    const auto corrupt = runDriver({"--rerun-failed", program});
    ASSERT_TRUE(corrupt.exited) << corrupt.err;
    EXPECT_TRUE(corrupt.err.starts_with(
        "vyra_driver: the record " + record +
        " cannot be used (line 4: \"zero\" is not a number of seconds); running every selected "
        "check, and writing a new one\n"))
        << corrupt.err;
    EXPECT_EQ(namesRun(corrupt.err), registry);
    EXPECT_TRUE(readAll(record).starts_with("vyra_driver last run 1\nexecutable " + program));

    // Another executable's record, named by --record: not used, and replaced by this run's.
    const std::string other = freshExecutable("unusable_other");
    const auto foreign = runDriver({"--rerun-failed", "--record=" + record, other});
    ASSERT_TRUE(foreign.exited) << foreign.err;
    EXPECT_TRUE(foreign.err.starts_with("vyra_driver: the record " + record +
                                        " is of another executable (" + program +
                                        "); running every selected check\n"))
        << foreign.err;
    EXPECT_EQ(namesRun(foreign.err), registry);
    EXPECT_TRUE(readAll(record).starts_with("vyra_driver last run 1\nexecutable " + other));
}

TEST(DriverLastRun, HelpNamesTheOptionsAndTheRecord) {
    const auto help = runDriver({"--help"});
    ASSERT_EQ(help.exit_code, 0) << help.err;
    for (const char* part : {"  --fail-fast ", "  --rerun-failed ", "  --record=FILE ",
                             "EXECUTABLE.last-run", "  --skip-exit-code=N "})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
}

TEST(DriverLastRun, ARunOfOnlySkippedChecksEndsWithTheSkipExitCode) {
    const std::string program = freshExecutable("skip_code");
    EXPECT_EQ(runDriver({"--skip-exit-code=77", "--name=fixture.test.skips", program}).exit_code,
              77);
    EXPECT_EQ(runDriver({"--skip-exit-code=77", "--name=fixture.test.passes", program}).exit_code,
              0);
    EXPECT_EQ(
        runDriver({"--skip-exit-code=77", "--filter=*skips:*fails expect", program}).exit_code, 1);
    EXPECT_EQ(runDriver({"--name=fixture.test.skips", program}).exit_code, 0);
    const auto refused = runDriver({"--skip-exit-code=1", program});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err,
              "vyra_driver: --skip-exit-code needs an exit status between 3 and 255\n");
}

}  // namespace
