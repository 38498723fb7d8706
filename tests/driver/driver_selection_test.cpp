// vyra_driver's selection, order and rounds as a CI uses them, over the real vyra_check and the
// fake server: filters, shards by option and by environment, shuffles, repeats, and the
// conventions of its command line (version, write errors, the server's arguments).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/selection.hpp"
#include "driver_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace driver_steps;
using namespace std::chrono_literals;

// Byte order is what std::sort gives here, so a run's names must be sorted the same way before
// they are compared with this list.
std::vector<std::string> allNames() {
    return sortedLines(
        vyra_test::readFile(std::string(SERVER_GOLDEN_DIR) + "/vyra_check_names.txt"));
}

// Takes both lists by value: the driver's path goes in front of the arguments, and the environment
// entries are moved on to the process.
vyra_test::ProcessResult runDriverWithEnv(std::vector<std::string> args,
                                          std::vector<std::string> env) {
    args.insert(args.begin(), VYRA_DRIVER);
    return vyra_test::runProcess(args, {.input = {}, .timeout = 60s, .env = std::move(env)});
}

TEST(DriverSelection, FourShardsRunDisjointPartsThatTogetherAreAll36Checks) {
    const std::string status = tempPath("shard_status");
    for (const bool by_environment : {false, true}) {
        SCOPED_TRACE(by_environment ? "GTEST_SHARD_INDEX" : "--shard");
        // A multiset keeps duplicates: a check run by two shards would appear twice and break the
        // comparison below, where a set would hide the overlap. It also iterates in sorted order,
        // as allNames() is sorted.
        std::multiset<std::string> union_of_shards;
        for (int i = 0; i < 4; ++i) {
            // The four shards share one path, so a file left by the previous shard would answer
            // for this one.
            std::filesystem::remove(status);
            const auto result =
                by_environment
                    ? runDriverWithEnv({VYRA_CHECK},
                                       {"GTEST_SHARD_INDEX=" + std::to_string(i),
                                        "GTEST_TOTAL_SHARDS=4", "TEST_SHARD_STATUS_FILE=" + status})
                    : runDriver({"--shard=" + std::to_string(i) + "/4", VYRA_CHECK});
            ASSERT_TRUE(result.exited);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            const auto names = namesRun(result.err);
            // 36 checks over 4 shards make 9 each.
            EXPECT_EQ(names.size(), 9u) << result.err;
            union_of_shards.insert(names.begin(), names.end());
            // Only the runs configured by environment are given a path for the status file, so it
            // must exist after those and stay absent after the --shard ones.
            EXPECT_EQ(std::filesystem::exists(status), by_environment);
        }
        const std::vector<std::string> all = allNames();
        EXPECT_EQ(std::vector<std::string>(union_of_shards.begin(), union_of_shards.end()), all);
    }
    std::filesystem::remove(status);
}

TEST(DriverSelection, ABadShardEnvironmentStopsTheDriver) {
    // Shards count from 0, so with 4 of them the valid indexes are 0 to 3, and 4 is the first one
    // out of range.
    const auto result =
        runDriverWithEnv({VYRA_CHECK}, {"GTEST_SHARD_INDEX=4", "GTEST_TOTAL_SHARDS=4"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(result.err.starts_with("vyra_driver: GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS"))
        << result.err;
}

TEST(DriverSelection, AFilterSelectsTheMatchingChecksForTheRunAndTheList) {
    // Patterns are separated by colons, and those from the dash on exclude: names with PGL4 in
    // them, less those with comptime.
    const std::string filter = "--filter=*PGL4*:-*comptime*";
    std::vector<std::string> expected;
    // Plain substring searches make the same selection without the driver's own matcher, so an
    // error there cannot hide in the expectation.
    for (const std::string& name : allNames())
        if (name.find("PGL4") != std::string::npos && name.find("comptime") == std::string::npos)
            expected.push_back(name);
    // Without a few names to expect, an empty selection could agree with an empty list.
    ASSERT_GE(expected.size(), 2u);

    const auto listed = runDriver({"--list", filter, VYRA_CHECK});
    ASSERT_TRUE(listed.exited);
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(sortedLines(listed.out), expected);

    const auto run = runDriver({filter, VYRA_CHECK});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    // These come in the order of the outcome lines, while the expected names are in byte order.
    auto names = namesRun(run.err);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    // The summary counts the selected checks, not all 36 the server has.
    EXPECT_TRUE(run.err.ends_with("All " + std::to_string(expected.size()) + " tests passed.\n"));

    for (const bool list : {false, true}) {
        // The lone * after the dash excludes whatever the first pattern might match, so the
        // selection is empty for any set of names. That is an error for a run and for a list
        // alike.
        std::vector<std::string> args = {"--filter=*nothing*:-*", VYRA_CHECK};
        if (list) args.insert(args.begin(), "--list");
        const auto none = runDriver(args);
        ASSERT_TRUE(none.exited);
        EXPECT_EQ(none.exit_code, 2);
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err, "vyra_driver: no check matches the filter \"*nothing*:-*\"\n");
    }
}

// Through the driver and the real server: each full name, escaped, lists exactly that check,
// and the Newton-Schulz checks are found by a pattern with a dash in it.
TEST(DriverSelection, EveryFullNameEscapedListsExactlyThatCheck) {
    for (const std::string& name : allNames()) {
        // Names hold characters that mean something in a filter: in "PGL4: Newton-Schulz inverse"
        // the colon would otherwise end the pattern. Escaped, a name must match itself and no
        // other check.
        const auto listed =
            runDriver({"--list", "--filter=" + vyra_driver::escapedForFilter(name), VYRA_CHECK});
        ASSERT_TRUE(listed.exited) << name;
        EXPECT_EQ(listed.exit_code, 0) << name << ": " << listed.err;
        EXPECT_EQ(listed.out, name + "\n");
    }
    // A dash inside a pattern is an ordinary character here; it does not begin the excluded part.
    const auto newton = runDriver({"--list", "--filter=*Newton-Schulz*", VYRA_CHECK});
    EXPECT_EQ(newton.out, "vyra_kernel.test.PGL4: Newton-Schulz inverse\n") << newton.err;
}

// GTEST_FILTER is read as the sharding variables are; an option that selects wins over it.
TEST(DriverSelection, GtestFilterSelectsUnlessAnOptionDoes) {
    const std::vector<std::string> env = {"GTEST_FILTER=*Guard*:-*trivial*"};
    const auto guards = runDriverWithEnv({"--list", VYRA_CHECK}, env);
    EXPECT_EQ(guards.exit_code, 0) << guards.err;
    EXPECT_EQ(guards.out,
              "vyra_poler.test.Z2ZGuard: generator satisfies g² = I, g ≢ I\n"
              "vyra_poler.test.Z2ZGuard: isForeign\n");
    // The variable alone gives the two names above, so a single line shows that the option
    // decided.
    const auto flag = runDriverWithEnv({"--list", "--filter=*isForeign", VYRA_CHECK}, env);
    EXPECT_EQ(flag.out, "vyra_poler.test.Z2ZGuard: isForeign\n") << flag.err;
    const auto index = runDriverWithEnv({"--list", "--index=0", VYRA_CHECK}, env);
    EXPECT_EQ(index.out, "vyra_poler.test.Z2ZGuard: generator satisfies g² = I, g ≢ I\n");
}

TEST(DriverSelection, AShuffleSeedGivesTheSameOrderEveryTime) {
    // Two runs with one seed must agree, and a third with another seed must differ, or the seed
    // would have no effect.
    const auto seven = runDriver({"--shuffle=7", VYRA_CHECK});
    const auto again = runDriver({"--shuffle=7", VYRA_CHECK});
    const auto eight = runDriver({"--shuffle=8", VYRA_CHECK});
    for (const auto* r : {&seven, &again, &eight}) {
        ASSERT_TRUE(r->exited);
        EXPECT_EQ(r->exit_code, 0) << r->err;
    }
    const auto order = namesRun(seven.err);
    // Fixing the size first keeps the comparisons below from passing on two empty lists.
    ASSERT_EQ(order.size(), 36u);
    EXPECT_EQ(namesRun(again.err), order);
    EXPECT_NE(namesRun(eight.err), order);
    auto sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Sorted again, the shuffled run is the full list: nothing was dropped or run twice.
    EXPECT_EQ(sorted, allNames());
    // A given seed is not announced; a random one is, with the option that replays it.
    EXPECT_EQ(seven.err.find("seed"), std::string::npos);

    // One check is enough here, since the seed is announced whatever the selection.
    const auto random = runDriver({"--shuffle", "--index=0", VYRA_CHECK});
    std::smatch seed;
    // The back-reference \1 demands that the seed in the suggested option is the one announced, so
    // that copying the option repeats the order.
    ASSERT_TRUE(std::regex_search(
        random.err, seed,
        std::regex(
            R"(^vyra_driver: shuffling with seed ([0-9]+) \(--shuffle=\1 repeats this order\)\n)")))
        << random.err;
}

TEST(DriverSelection, UntilFailStopsAtTheFirstFailingRoundAndSaysWhichOneItWas) {
    // The flaky registry's run count lives in this file, named to the server through the
    // environment. It must not exist at the start, or the count would begin further on and the
    // failure would fall in another round.
    const std::string counter = tempPath("fake_run_count");
    std::filesystem::remove(counter);
    const auto result =
        runDriverWithEnv({"--until-fail=50", FAKE_SERVER, "--", "--listen=-", "--registry=flaky"},
                         {"VYRA_FAKE_RUN_COUNT=" + counter});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    // The summary adds up the rounds: 3 rounds of 2 checks give 6 outcomes, 5 passed and 1 failed.
    // No Round 4 line may follow.
    EXPECT_EQ(result.err,
              "Round 1/50\n"
              "1/2 fake.test.passes...OK\n"
              "2/2 fake.test.fails on its third run...OK\n"
              "Round 2/50\n"
              "1/2 fake.test.passes...OK\n"
              "2/2 fake.test.fails on its third run...OK\n"
              "Round 3/50\n"
              "1/2 fake.test.passes...OK\n"
              "2/2 fake.test.fails on its third run...FAIL (TestUnexpectedResult)\n"
              "5 passed; 0 skipped; 1 failed.\n"
              "Round 3 failed; stopped there (--until-fail=50).\n");
    // A count of 3 confirms from the server's side that the flaky check did not run again after
    // the failing round.
    EXPECT_EQ(vyra_test::readFile(counter), "3\n");
    std::filesystem::remove(counter);
}

TEST(DriverSelection, RepeatRunsEveryRoundAndNamesTheRoundsThatFailed) {
    const std::string counter = tempPath("fake_repeat_count");
    std::filesystem::remove(counter);
    // Index 1 is the flaky check alone, so four rounds give four outcome lines. Its third run
    // fails and the fourth still takes place, unlike with --until-fail.
    const auto result = runDriverWithEnv(
        {"--repeat=4", "--index=1", FAKE_SERVER, "--", "--listen=-", "--registry=flaky"},
        {"VYRA_FAKE_RUN_COUNT=" + counter});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(namesRun(result.err).size(), 4u) << result.err;
    // Rounds 1, 2 and 4 pass; the 3 at the end is the number of the failed round, not a count.
    EXPECT_TRUE(result.err.ends_with("3 passed; 0 skipped; 1 failed.\n1 of 4 rounds failed: 3.\n"))
        << result.err;

    const auto passing = runDriver({"--repeat=2", VYRA_CHECK});
    ASSERT_TRUE(passing.exited);
    EXPECT_EQ(passing.exit_code, 0);
    // 36 checks in each of 2 rounds make 72 outcomes.
    EXPECT_EQ(namesRun(passing.err).size(), 72u);
    EXPECT_TRUE(passing.err.ends_with("All 72 tests passed.\nAll 2 rounds passed.\n"))
        << passing.err;
    std::filesystem::remove(counter);
}

// Options after the executable are the driver's; the server's own arguments come after a `--`
// and are all it gets; anything else after the executable stops the driver with one line that
// says how to write it.
TEST(DriverConventions, OptionsGoAnywhereAndServerArgumentsFollowADoubleDash) {
    // Filtered down to one check, the outcome line still shows its place in the server's full
    // list, 27/36, while the summary counts only the one that ran.
    const auto after = runDriver({VYRA_CHECK, "-j2", "--filter=*Newton-Schulz*"});
    ASSERT_TRUE(after.exited);
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(after.err,
              "27/36 vyra_kernel.test.PGL4: Newton-Schulz inverse...OK\nAll 1 tests passed.\n");

    const std::string check = VYRA_CHECK;
    struct Refused {
        std::vector<std::string> args;
        std::string err;
    };
    // One argument looks like an option and the other is a bare word, and each has its own
    // message. Both suggest a command line with --listen=- in it, because arguments after -- stand
    // alone and the server needs that one too.
    const Refused refused[] = {
        {{check, "--seed=5"},
         "vyra_driver: unknown option: --seed=5; the server's arguments go after --, as in: "
         "vyra_driver [OPTION...] " +
             check + " -- --listen=- --seed=5\n"},
        {{check, "serve"},
         "vyra_driver: unexpected argument serve after the executable; the server's arguments "
         "go after --, as in: vyra_driver [OPTION...] " +
             check + " -- --listen=- serve\n"},
    };
    for (const Refused& c : refused) {
        const auto result = runDriver(c.args);
        ASSERT_TRUE(result.exited) << c.args[1];
        EXPECT_EQ(result.exit_code, 2) << c.args[1];
        EXPECT_EQ(result.err, c.err) << c.args[1];
    }

    // The same --seed=5 that was refused above is accepted once it follows the double dash.
    const auto seeded = runDriver({"--index=0", VYRA_CHECK, "--", "--listen=-", "--seed=5"});
    ASSERT_TRUE(seeded.exited);
    EXPECT_EQ(seeded.exit_code, 0) << seeded.err;

    // The two names of the flaky registry show that --registry reached the server.
    const auto exact = runDriver({"--list", FAKE_SERVER, "--", "--listen=-", "--registry=flaky"});
    ASSERT_TRUE(exact.exited);
    EXPECT_EQ(exact.exit_code, 0) << exact.err;
    EXPECT_EQ(exact.out, "fake.test.passes\nfake.test.fails on its third run\n");

    // Nothing is added to what follows the double dash: without --listen=- the server panics, and
    // the driver ends with 2, passing on the panic text.
    const auto without_listen = runDriver({"--list", FAKE_SERVER, "--", "--registry=flaky"});
    ASSERT_TRUE(without_listen.exited);
    EXPECT_EQ(without_listen.exit_code, 2);
    EXPECT_NE(without_listen.err.find("panic: fake server only serves"), std::string::npos)
        << without_listen.err;
}

TEST(DriverConventions, ShowsTheProjectsVersion) {
    const auto result = runDriver({"--version"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    // VYRA_VERSION is a string literal, joined to its neighbours at compile time.
    EXPECT_EQ(result.out, "vyra_driver " VYRA_VERSION "\n");
    EXPECT_EQ(result.err, "");
}

// What a caller reads must arrive: a full disk is the driver's failure, with a message.
TEST(DriverConventions, AWriteErrorOnStandardOutputOrTheJUnitFileIsExitTwo) {
    const std::string driver = VYRA_DRIVER;
    const std::string check = VYRA_CHECK;
    for (const std::string& args :
         {"--list " + check, std::string("--help"), std::string("--version")}) {
        // On Linux each write to /dev/full fails with ENOSPC. The shell is there for the
        // redirection, and exec puts the driver in its place, so the exit code is the driver's
        // own.
        const auto result =
            vyra_test::runProcess({"/bin/sh", "-c", "exec " + driver + " " + args + " >/dev/full"});
        ASSERT_TRUE(result.exited) << args;
        EXPECT_EQ(result.exit_code, 2) << args;
        EXPECT_EQ(result.err,
                  "vyra_driver: cannot write to standard output: No space left on device\n")
            << args;
    }
    // The check itself passes, so the 2 comes from the report that could not be written. The run's
    // usual lines come first, hence only the end is compared.
    const auto junit = runDriver({"--index=0", "--junit=/dev/full", check});
    ASSERT_TRUE(junit.exited);
    EXPECT_EQ(junit.exit_code, 2);
    EXPECT_TRUE(
        junit.err.ends_with("vyra_driver: cannot write /dev/full: No space left on device\n"))
        << junit.err;
}

// The slowest checks after the summary, slowest first: here the one that ran out of time.
TEST(DriverConventions, DurationsListTheSlowestChecksAfterTheSummary) {
    const auto result = runDriver({"--durations=2", "--timeout=1", FAKE_SERVER});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    // The hanging check is stopped at the 1 s limit, so it must lead with 1.xxx s. The second line
    // may name any other check, in s or ms, and the final $ allows no third line with
    // --durations=2.
    EXPECT_TRUE(std::regex_search(
        result.err,
        std::regex(R"(\n1 tests timed out\.\nSlowest checks:\n +1\.[0-9]{3} s  )"
                   R"(fake\.test\.hangs\n +[0-9]+\.[0-9]{3} m?s  ?fake\.test\.[^\n]+\n$)")))
        << result.err;
}

}  // namespace
