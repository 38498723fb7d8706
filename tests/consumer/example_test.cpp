// examples/stats, a project of its own, built against this build installed into a prefix (the
// consumer_tree fixture) and run the three ways a user runs checks: terminal mode, the driver
// with two servers and JUnit, and CTest through vyra_discover_checks. Each shows the example's
// four outcomes: a pass, a failure whose trace names the helper, a leak through `new` with its
// stack, and a crash (which ends terminal mode, and which the driver isolates).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "golden.hpp"
#include "subprocess.hpp"

namespace {

vyra_test::ProcessOptions slow() {
    vyra_test::ProcessOptions options;
    options.timeout = std::chrono::minutes(5);
    return options;
}

// The example is built once with each compiler the project is tested with: the compiler of
// this build (GCC) and clang, both against the same install.
struct Compiler {
    const char* name;  // in the build folder's name and the golden files'
    const char* path;  // "" for CMake's default
};

class ExampleProject : public ::testing::TestWithParam<Compiler> {
protected:
    void SetUp() override {
        if (GetParam().path == std::string_view("")) GTEST_SKIP() << "no clang++ on this machine";
        build_dir = std::string(WORK_DIR "/stats-") + GetParam().name;
        checks = build_dir + "/stats_checks";
        static std::map<std::string, std::string> failures;  // build folder -> its log
        static std::set<std::string> built;
        if (!built.contains(build_dir) && !failures.contains(build_dir)) {
            std::string log;
            if (buildExample(log))
                built.insert(build_dir);
            else
                failures[build_dir] = log;
        }
        ASSERT_TRUE(built.contains(build_dir)) << failures[build_dir];
    }

    bool buildExample(std::string& log) const {
        std::filesystem::remove_all(build_dir);
        std::vector<std::string> configure_args{CMAKE_COMMAND,
                                                "-S",
                                                EXAMPLE_DIR,
                                                "-B",
                                                build_dir,
                                                "-DCMAKE_PREFIX_PATH=" PREFIX,
                                                "-DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON"};
        if (GetParam().name != std::string_view("gcc"))
            configure_args.push_back(std::string("-DCMAKE_CXX_COMPILER=") + GetParam().path);
        const vyra_test::ProcessResult configure = vyra_test::runProcess(configure_args, slow());
        log = configure.out + configure.err;
        if (!configure.exited || configure.exit_code != 0) return false;
        const vyra_test::ProcessResult build =
            vyra_test::runProcess({CMAKE_COMMAND, "--build", build_dir}, slow());
        log += build.out + build.err;
        return build.exited && build.exit_code == 0;
    }

    std::string golden(const std::string& file) const {
        const std::string compiler = GetParam().name;
        return std::string(GOLDEN_DIR "/") + (compiler == "gcc" ? "" : compiler + "/") + file;
    }

    std::string build_dir;
    std::string checks;
};

// The normalised output, less the C library's frames, which name its own sources in a
// dynamically linked program.
std::string normalised(const std::string& text) {
    static const std::regex libc_frame{R"(    at [^\n]* \(\.\./[^\n]*\n)"};
    return std::regex_replace(vyra_test::normalised(text), libc_frame, "");
}

// The driver writes each check's block ("i/N name..." and what followed) when it ends, so with
// two servers the blocks come in either order; sorted, they compare with one golden file.
std::string blocksSorted(const std::string& text) {
    static const std::regex block_start{R"(^[0-9]+/[0-9]+ )"};
    std::vector<std::string> blocks;
    std::string tail;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        if (std::regex_search(line, block_start)) {
            blocks.push_back(line);
        } else if (!blocks.empty() && tail.empty() && !line.ends_with(".\n")) {
            blocks.back() += line;
        } else {
            tail += line;  // the summary
        }
    }
    std::ranges::sort(blocks);
    std::string sorted;
    for (const std::string& block : blocks)
        sorted += block;
    return sorted + tail;
}

TEST_P(ExampleProject, TerminalModeRunsTheChecksInNameOrderUntilTheCrash) {
    const vyra_test::ProcessResult run = vyra_test::runProcess({checks});
    ASSERT_FALSE(run.exited) << run.err;
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(vyra_test::matchesGolden(normalised(run.err), golden("example_terminal.stderr")));
}

TEST_P(ExampleProject, DriverIsolatesTheCrashAndWritesJUnit) {
    const std::string junit = build_dir + "/junit.xml";
    const vyra_test::ProcessResult run =
        vyra_test::runProcess({PREFIX "/bin/vyra_driver", "-j2", "--junit=" + junit, checks});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(vyra_test::matchesGolden(blocksSorted(normalised(run.err)),
                                         golden("example_driver.stderr")));
    static const std::regex timestamp{R"(timestamp="[0-9T:-]+")"};
    static const std::regex hostname{R"(hostname="[^"]+")"};
    const std::string xml =
        std::regex_replace(std::regex_replace(normalised(vyra_test::readFile(junit)), timestamp,
                                              "timestamp=\"<timestamp>\""),
                           hostname, "hostname=\"<host>\"");
    EXPECT_TRUE(vyra_test::matchesGolden(xml, golden("example_driver.junit.xml")));
}

TEST_P(ExampleProject, CTestRunsEachCheckAsATestOfItsOwn) {
    // Each test runs the installed driver, found through the package, with the TIMEOUT given
    // to vyra_discover_checks.
    const std::string listing = vyra_test::readFile(build_dir + "/stats_checks_checks.cmake");
    EXPECT_NE(listing.find("add_test([[stats.test.Mean/of three values]] [[" PREFIX
                           "/bin/vyra_driver]] [[--timeout=30]] "),
              std::string::npos)
        << listing;

    const vyra_test::ProcessResult listed = vyra_test::runProcess(
        {CTEST_COMMAND, "--test-dir", build_dir, "-N", "-L", "^stats_checks$"});
    EXPECT_NE(listed.out.find("Total Tests: 6\n"), std::string::npos) << listed.out;

    const vyra_test::ProcessResult run = vyra_test::runProcess(
        {CTEST_COMMAND, "--test-dir", build_dir, "--output-on-failure"}, slow());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_NE(run.exit_code, 0);
    const std::string out = normalised(run.out);
    const struct {
        const char* name;
        const char* outcome;
        const char* shown;  // what its output shows, or "" for a test that passed
    } tests[] = {
        {"Histogram: counts values into their bins", "Failed",
         "leaked (80 bytes):\n    at stats::makeHistogram(double, double) "
         "(examples/stats/stats.cpp"},
        {"Mean/of three values", "Passed", ""},
        {"Mean/of one value", "Passed", ""},
        {"Median/of an odd count is the middle value", "Passed", ""},
        {"Median/of an even count is the mean of the middle two", "Failed",
         "0x<addr> in (anonymous namespace)::expectMedian("},
        {"Window: first of an empty window", "Failed",
         "CRASH (the server terminated by signal SIGSEGV)\nSegmentation fault at address "
         "0x<addr>\n"},
    };
    for (const auto& test : tests) {
        SCOPED_TRACE(test.name);
        const std::regex line{std::string(R"(Test +#[0-9]+: stats\.test\.)") +
                              std::regex_replace(test.name, std::regex(R"([.()])"), R"(\$&)") +
                              R"( \.+[* ]+)" + test.outcome + " "};
        EXPECT_TRUE(std::regex_search(out, line)) << out;
        EXPECT_NE(out.find(test.shown), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, ExampleProject,
                         ::testing::Values(Compiler{"gcc", CMAKE_CXX_COMPILER_PATH},
                                           Compiler{"clang", CLANGXX_PATH}),
                         [](const ::testing::TestParamInfo<Compiler>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
