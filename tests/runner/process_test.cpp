// Runs the built executables as child processes and checks their whole output and ending.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "golden.hpp"
#include "subprocess.hpp"

namespace {

const std::string vyra_check_path = VYRA_CHECK_PATH;
const std::string golden_dir = GOLDEN_DIR;

// Takes args by value, so the program name is inserted into a copy and the caller's table row
// stays as it was.
std::vector<std::string> withArgs(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

TEST(VyraCheck, AllChecksPassWithTheGoldenOutput) {
    const vyra_test::ProcessResult run = vyra_test::runProcess({vyra_check_path});
    // ASSERT, because an exit code means something only if the process ended by exiting and not by
    // a signal.
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(vyra_test::matchesGolden(run.err, golden_dir + "/vyra_check.stderr"));
}

TEST(VyraCheck, AcceptedArgumentsChangeNothing) {
    // Read as plain text and compared byte for byte below: a seed or a cache directory is accepted
    // but must not alter a single character of the output.
    const std::string golden = vyra_test::readFile(golden_dir + "/vyra_check.stderr");
    const std::vector<std::vector<std::string>> rows = {
        {"--seed=0x1F", "--cache-dir=/tmp/x"},
        {"--seed=42", "--cache-dir"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(args.front());
        const vyra_test::ProcessResult run = vyra_test::runProcess(withArgs(vyra_check_path, args));
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, golden);
    }
}

struct RefusedRow {
    std::vector<std::string> args;
    std::string message;
};

TEST(VyraCheck, RefusedArgumentsStopBeforeAnyCheck) {
    // The last row is 9012 characters long, more than the 8192 bytes the argument arena holds, so
    // it fails on size and not on its spelling.
    const RefusedRow rows[] = {
        {{"--seed=abc"}, "unable to parse --seed command line argument"},
        {{"--seed=4294967296"}, "unable to parse --seed command line argument"},
        {{"--verbose"}, "unrecognized command line argument"},
        {{"--cache-dir=" + std::string(9000, 'x')}, "unable to parse command line args"},
    };
    // Whatever the fatal stop writes after its first line (a stack trace) is not compared.
    const std::regex first_line(R"(^thread [0-9]+ panic: ([^\n]*)\n)");
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.message);
        const vyra_test::ProcessResult run =
            vyra_test::runProcess(withArgs(vyra_check_path, row.args));
        // A refused argument ends the process through SIGABRT, so there is no exit code to
        // compare.
        EXPECT_FALSE(run.exited);
        EXPECT_EQ(run.signal, SIGABRT);
        EXPECT_EQ(run.out, "");
        std::smatch match;
        // A search, not a full match, since more text may follow the first line. It must succeed
        // before match[1] can be read.
        ASSERT_TRUE(std::regex_search(run.err, match, first_line)) << run.err;
        EXPECT_EQ(match[1].str(), row.message);
        // Progress lines start with the check's number and the total, as in "1/36 ". The 36 has to
        // follow the number of registered checks, otherwise this search finds nothing even when a
        // check did run.
        EXPECT_EQ(run.err.find("/36 "), std::string::npos) << "a check ran";
    }
}

}  // namespace
