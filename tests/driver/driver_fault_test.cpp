// vyra_driver over checks that misuse the server's standard streams (tests/fixtures/
// fixture_hostile.cpp): whatever a check does to descriptors 0, 1 and 2, every check is
// reported with its own verdict and its own output, the summary and the JUnit report say the
// same, and the run takes a small part of its time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "driver_steps.hpp"
#include "golden.hpp"
#include "static_build.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;
using namespace std::chrono_literals;

struct Expected {
    std::string name;  // the title after "hostile.test."
    std::string verdict;
    // What follows its outcome line, when checked here (the start of it for a failure).
    std::optional<std::string> output;
};

struct Fault {
    const char* id;
    std::string filter;
    std::vector<std::string> args;
    std::vector<Expected> checks;
    std::size_t rounds;
    std::string summary;
    int failures, crashes, timeouts;  // in the JUnit report
    std::chrono::seconds wall_bound;  // at least five times what the run takes
    bool golden;                      // the run's output is the same every time
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.id;
}

struct Shown {
    std::string name, verdict, output;
};

// The outcome lines, each with the output shown under it.
std::vector<Shown> outcomes(const std::string& err) {
    static const std::regex outcome_line{
        R"(^[0-9]+/[0-9]+ hostile\.test\.(.*?)\.\.\.(OK|SKIP|TIMEOUT|FAIL.*|CRASH.*)$)"};
    static const std::regex summary_line{
        R"(^([0-9]+ passed; |All [0-9]+ tests passed\.|Round [0-9]+/[0-9]+$))"};
    std::vector<Shown> found;
    std::string* output = nullptr;
    for (std::size_t start = 0; start < err.size();) {
        const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
        const std::string line = err.substr(start, end - start);
        start = end;
        const std::string bare = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
        std::smatch m;
        if (std::regex_match(bare, m, outcome_line)) {
            found.push_back({m[1], m[2], ""});
            output = &found.back().output;
        } else if (std::regex_search(bare, summary_line)) {
            output = nullptr;
        } else if (output != nullptr) {
            output->append(line);
        }
    }
    return found;
}

std::string linesOnBothStreams() {
    std::string text;
    for (int i = 0; i < 512; ++i)
        text += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
    return text;
}

const std::string forged_reply("\x83\0\0\0\x14\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                               28);
const std::string ok = "OK";
const std::string fail = "FAIL (TestUnexpectedResult)";
const std::string segv = "CRASH (the server terminated by signal SIGSEGV)";

std::vector<Expected> slowBesideCrashes() {
    std::vector<Expected> checks;
    for (int i = 1; i <= 12; ++i)
        checks.push_back({"slow " + std::to_string(i), ok, ""});
    checks.push_back({"crashes 1", segv, std::nullopt});
    checks.push_back({"crashes 2", segv, std::nullopt});
    return checks;
}

const Fault faults[] = {
    {"writes_to_stdout",
     "hostile.test.stdout*:hostile.test.passes:hostile.test.fails",
     {"--timeout=20"},
     {{"stdout: cout line", ok, "a line on std::cout\n"},
      {"stdout: printf without newline", ok, "printf without a newline\n"},
      {"stdout: one byte", ok, "!\n"},
      {"stdout: forges a passing reply, then fails", fail, forged_reply},
      {"stdout: 512 lines on each stream", ok, linesOnBothStreams()},
      {"passes", ok, ""},
      {"fails", fail, "fails after the others\n"}},
     1,
     "5 passed; 0 skipped; 2 failed.\n",
     2,
     0,
     0,
     5s,
     true},
    {"reads_stdin",
     "hostile.test.stdin\\: reads:hostile.test.passes:hostile.test.fails",
     {"--timeout=20", "--repeat=3"},
     {{"stdin: reads", ok, ""}, {"passes", ok, ""}, {"fails", fail, "fails after the others\n"}},
     3,
     "6 passed; 0 skipped; 3 failed.\n3 of 3 rounds failed: 1, 2, 3.\n",
     3,
     0,
     0,
     5s,
     true},
    {"closes_stdin",
     "hostile.test.stdin\\: closes:hostile.test.passes:hostile.test.fails",
     {"--timeout=20", "--repeat=3"},
     {{"stdin: closes", ok, ""}, {"passes", ok, ""}, {"fails", fail, "fails after the others\n"}},
     3,
     "6 passed; 0 skipped; 3 failed.\n3 of 3 rounds failed: 1, 2, 3.\n",
     3,
     0,
     0,
     5s,
     true},
    {"closes_or_redirects_stderr",
     "hostile.test.stderr*:hostile.test.passes:hostile.test.fails",
     {"--timeout=20"},
     {{"stderr: closes", ok, ""},
      {"stderr: points at /dev/null", ok, ""},
      {"passes", ok, ""},
      {"fails", fail, "fails after the others\n"}},
     1,
     "3 passed; 0 skipped; 1 failed.\n",
     1,
     0,
     0,
     5s,
     true},
    {"child_holds_stdout_then_crashes",
     "hostile.test.child*:hostile.test.passes:hostile.test.fails",
     {"--timeout=20"},
     {{"child holds stdout, then crashes", segv, std::nullopt},
      {"passes", ok, ""},
      {"fails", fail, "fails after the others\n"}},
     1,
     "1 passed; 0 skipped; 2 failed.\n1 tests crashed.\n",
     1,
     1,
     0,
     5s,
     true},
    {"slow_replies_beside_crashes",
     "hostile.test.slow*:hostile.test.crashes*",
     {"-j8", "--timeout=1"},
     slowBesideCrashes(),
     1,
     "12 passed; 0 skipped; 2 failed.\n2 tests crashed.\n",
     0,
     2,
     0,
     15s,
     false},
};

class HostileCheck : public testing::TestWithParam<Fault> {};

TEST_P(HostileCheck, EveryCheckGetsItsOwnVerdictAndOutputWellWithinTheTimeLimit) {
    const Fault& f = GetParam();
    const std::string junit = tempPath(std::string("hostile_") + f.id + ".xml");
    std::vector<std::string> args = f.args;
    args.insert(args.end(), {"--filter=" + f.filter, "--junit=" + junit, FIXTURE_HOSTILE});
    const auto began = std::chrono::steady_clock::now();
    const auto result = runDriver(args);
    const auto took = std::chrono::steady_clock::now() - began;

    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_LT(took, f.wall_bound) << result.err;

    const auto found = outcomes(result.err);
    EXPECT_EQ(found.size(), f.rounds * f.checks.size()) << result.err;
    for (const Expected& c : f.checks) {
        SCOPED_TRACE(c.name);
        std::size_t seen = 0;
        for (const Shown& s : found) {
            if (s.name != c.name) continue;
            ++seen;
            EXPECT_EQ(s.verdict, c.verdict);
            // A failure's trace follows what the check wrote.
            if (c.output && c.verdict.starts_with("FAIL")) {
                EXPECT_TRUE(s.output.starts_with(*c.output)) << s.output;
            } else if (c.output) {
                EXPECT_EQ(s.output, *c.output);
            }
        }
        EXPECT_EQ(seen, f.rounds) << result.err;
    }
    EXPECT_TRUE(result.err.ends_with(f.summary)) << result.err;

    EXPECT_TRUE(isWellFormedXml(junit));
    EXPECT_EQ(xpath(junit, "count(//testcase)"), std::to_string(f.rounds * f.checks.size()));
    EXPECT_EQ(xpath(junit, "count(//testcase/failure)"), std::to_string(f.failures));
    EXPECT_EQ(xpath(junit, "count(//testcase/error[@type='crash'])"), std::to_string(f.crashes));
    EXPECT_EQ(xpath(junit, "count(//testcase/error[@type='timeout'])"), std::to_string(f.timeouts));
    if (f.golden && VYRA_STATIC_BUILD) {
        const std::string base = std::string(GOLDEN_DIR) + "/hostile_" + f.id;
        EXPECT_TRUE(vyra_test::matchesGolden(vyra_test::normalised(result.err), base + ".stderr"));
        EXPECT_TRUE(vyra_test::matchesGolden(stableJunit(junit), base + ".junit.xml"));
    }
    std::filesystem::remove(junit);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileCheck, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault>& info) { return info.param.id; });

}  // namespace
