// The last run's record: its text, what --rerun-failed picks from it, the longest-first order,
// the record after a run, and the order outcomes are reported in.
#include "driver/last_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/report_order.hpp"

namespace {

using namespace vyra_driver;

// Records and check reports are built by hand and compared with literal results, so no server has
// to run, and only the file test touches the disk. A name's position in this list is the index
// that selections and reports carry, while records know checks by name alone. Several tests start
// from sample(), which gives each of the four names a different ending, then vary the names, the
// selection or the reports around it.
const std::vector<std::string> names = {"m.test.a", "m.test.b", "m.test.c", "m.test.d"};

// The seconds have at most six decimals, which is what the text keeps, so a record written and
// read back compares equal; a finer time would come back rounded.
LastRun sample() {
    return {"/b/checks",
            {{"m.test.a", CheckEnding::passed, 0.5},
             {"m.test.b", CheckEnding::failed, 0.002},
             {"m.test.c", CheckEnding::skipped, 2.0},
             {"m.test.d", CheckEnding::not_run, 0.0}}};
}

TEST(LastRun, TextReadsBackAndEscapesNames) {
    LastRun run = sample();
    // The name holds both characters that need escaping: a raw line feed would end the entry
    // early. 1e-6 is the smallest time above zero that six decimals can show.
    run.checks.push_back({"m.test.back\\slash and\nline feed", CheckEnding::passed, 1e-6});
    const std::string text = lastRunText(run);
    EXPECT_TRUE(
        text.starts_with("vyra_driver last run 1\nexecutable /b/checks\n"
                         "passed 0.500000 m.test.a\nfailed 0.002000 m.test.b\n"))
        << text;
    // In the text itself the backslash is doubled and the line feed has become a backslash and an
    // 'n', so the entry stays on one line.
    EXPECT_TRUE(text.ends_with("passed 0.000001 m.test.back\\\\slash and\\nline feed\n")) << text;
    const ParsedLastRun parsed = parseLastRun(text);
    ASSERT_TRUE(parsed.run) << parsed.error;
    EXPECT_EQ(*parsed.run, run);
}

TEST(LastRun, ACorruptRecordSaysWhereAndWhy) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "line 0: the record is incomplete"},
        {"garbage\n",
         "line 1: not a record of vyra_driver's (it begins \"vyra_driver last run 1\")"},
        {"vyra_driver last run 1\n", "line 1: the record is incomplete"},
        {"vyra_driver last run 1\nexe /x\n", "line 2: expected \"executable <path>\""},
        {"vyra_driver last run 1\nexecutable /x\npassed 1 m.test.a\nfailed",
         "line 4: the last line is cut short"},
        {"vyra_driver last run 1\nexecutable /x\nwon 1 m.test.a\n",
         "line 3: unknown ending \"won\""},
        {"vyra_driver last run 1\nexecutable /x\npassed -1 m.test.a\n",
         "line 3: \"-1\" is not a number of seconds"},
        {"vyra_driver last run 1\nexecutable /x\npassed nan m.test.a\n",
         "line 3: \"nan\" is not a number of seconds"},
        {"vyra_driver last run 1\nexecutable /x\npassed 1\n",
         "line 3: expected \"<ending> <seconds> <name>\""},
        {"vyra_driver last run 1\nexecutable /x\npassed 1 a\\b\n",
         "line 3: a name with a stray '\\'"},
    };
    for (const Case& c : cases) {
        const ParsedLastRun parsed = parseLastRun(c.text);
        EXPECT_FALSE(parsed.run) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

TEST(LastRun, RerunPicksWhatDidNotPassAndWhatIsNew) {
    const std::vector<std::size_t> all = {0, 1, 2, 3};
    // b failed, d did not run; a passed and c skipped.
    EXPECT_EQ(notPassedLastTime(all, names, sample()), (std::vector<std::size_t>{1, 3}));
    // A check renamed since is unknown to the record, and runs.
    const std::vector<std::string> renamed = {"m.test.a", "m.test.b", "m.test.c2", "m.test.d"};
    // Index 2 is picked although the record's third entry was skipped: entries are matched by
    // name, not by position.
    EXPECT_EQ(notPassedLastTime(all, renamed, sample()), (std::vector<std::size_t>{1, 2, 3}));
    // Only of the selection, in its order.
    EXPECT_EQ(notPassedLastTime({3, 0, 1}, names, sample()), (std::vector<std::size_t>{3, 1}));
}

TEST(LastRun, LongestFirstWithNewChecksAheadAndShortOnesInTheirOrder) {
    const std::vector<std::string> six = {"n0", "n1", "n2", "n3", "n4", "n5"};
    // By raw seconds n5 (1.004) would go before n1 (1.0), and n2 (0.004) before n0 (0.001). The
    // expected order keeps both pairs as selected, while n3 at 0.25 still falls between them.
    const LastRun last{"/x",
                       {{"n0", CheckEnding::passed, 0.001},
                        {"n1", CheckEnding::passed, 1.0},
                        {"n2", CheckEnding::failed, 0.004},
                        {"n3", CheckEnding::passed, 0.25},
                        {"n5", CheckEnding::passed, 1.004}}};
    // n4 is new; n1 and n5 differ by less than the quantum and keep their order, as do the
    // short n0 and n2.
    EXPECT_EQ(longestFirst({0, 1, 2, 3, 4, 5}, six, last),
              (std::vector<std::size_t>{4, 1, 5, 3, 0, 2}));
    // With an empty record every check is new, so none goes ahead of another and the selection's
    // order stands.
    EXPECT_EQ(longestFirst({0, 1, 2}, six, LastRun{}), (std::vector<std::size_t>{0, 1, 2}));
}

// The index also picks the name, so it must be below 4, and the name comes from the shared list
// even where a test passes another list to the function.
CheckReport outcome(std::size_t index, CheckEnding verdict, double seconds, std::size_t round = 1) {
    CheckReport o;
    o.index = index;
    o.name = names[index];
    o.verdict = verdict;
    o.seconds = seconds;
    o.round = round;
    return o;
}

TEST(LastRun, AfterARunTheChecksThatRanAreUpdatedAndTheRestKept) {
    CheckReport leaked = outcome(0, CheckEnding::passed, 0.25);
    // The verdict stays passed; the leak alone makes the record say failed, so the check would be
    // picked for a rerun.
    leaked.leaked = true;
    // The executable lists a, b, d and a new e; c was renamed away.
    const std::vector<std::string> now = {"m.test.a", "m.test.b", "m.test.e", "m.test.d"};
    // No report has index 2, so m.test.e is listed but gets no entry, not even a not_run one.
    const std::vector<CheckReport> ran_now = {leaked, outcome(1, CheckEnding::passed, 0.125),
                                              outcome(3, CheckEnding::not_run, 0)};
    EXPECT_EQ(updatedLastRun(sample(), "/b/checks", now, ran_now),
              (LastRun{"/b/checks",
                       {{"m.test.a", CheckEnding::failed, 0.25},
                        {"m.test.b", CheckEnding::passed, 0.125},
                        {"m.test.d", CheckEnding::not_run, 0.0}}}));
    // Of another executable, nothing carries over.
    EXPECT_EQ(updatedLastRun(sample(), "/other", names, {outcome(2, CheckEnding::skipped, 0.5)}),
              (LastRun{"/other", {{"m.test.c", CheckEnding::skipped, 0.5}}}));
    // Failing in one round of several is failing.
    EXPECT_EQ(updatedLastRun({}, "/b/checks", names,
                             {outcome(1, CheckEnding::failed, 0.5, 1),
                              outcome(1, CheckEnding::passed, 0.25, 2)}),
              (LastRun{"/b/checks", {{"m.test.b", CheckEnding::failed, 0.25}}}));
}

TEST(LastRun, FileIsRewrittenFromWhatItHoldsThenAndAbsentIsNoError) {
    // The process id keeps test processes that run at the same time off each other's file.
    const std::string path =
        testing::TempDir() + "last_run_test_" + std::to_string(::getpid()) + ".last-run";
    std::remove(path.c_str());
    // An absent file gives neither a record nor an error, which tells it apart from a corrupt one,
    // where the error is set.
    const ParsedLastRun none = loadLastRun(path);
    EXPECT_FALSE(none.run);
    EXPECT_EQ(none.error, "");

    // The callback gets the record now in the file, an empty one if there is none, and returns the
    // one to write. An empty string means success.
    EXPECT_EQ(saveLastRun(path,
                          [](const LastRun& before) {
                              EXPECT_EQ(before, LastRun{});
                              return sample();
                          }),
              "");
    ASSERT_TRUE(loadLastRun(path).run);
    EXPECT_EQ(*loadLastRun(path).run, sample());
    // A second writer sees the first one's record; a shorter record leaves nothing behind.
    EXPECT_EQ(saveLastRun(path,
                          [](const LastRun& before) {
                              EXPECT_EQ(before, sample());
                              return LastRun{"/b/checks", {}};
                          }),
              "");
    EXPECT_EQ(*loadLastRun(path).run, (LastRun{"/b/checks", {}}));

    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the next line loads it.
    std::ofstream(path, std::ios::trunc) << "not a record\n";
    EXPECT_EQ(loadLastRun(path).error,
              "line 1: not a record of vyra_driver's (it begins \"vyra_driver last run 1\")");
    std::remove(path.c_str());
    // An absent file is no error, but a file that cannot be created is: its directory does not
    // exist.
    EXPECT_NE(saveLastRun("/nonexistent-dir/x.last-run", [](const LastRun& b) { return b; }), "");
}

TEST(ReportInOrder, HoldsBackWhatFinishesBeforeAnEarlierCheck) {
    // The list is the order to report in. Check 1 must wait for 2 and 0; 2 is first and goes out
    // at once; 0 then releases itself and the held 1.
    ReportInOrder order({2, 0, 1, 3});
    const auto indices = [](const std::vector<CheckReport>& due) {
        std::vector<std::size_t> out;
        for (const CheckReport& o : due)
            out.push_back(o.index);
        return out;
    };
    EXPECT_EQ(indices(order.finished(outcome(1, CheckEnding::passed, 0))),
              std::vector<std::size_t>{});
    EXPECT_EQ(indices(order.finished(outcome(2, CheckEnding::passed, 0))),
              (std::vector<std::size_t>{2}));
    EXPECT_EQ(indices(order.finished(outcome(0, CheckEnding::passed, 0))),
              (std::vector<std::size_t>{0, 1}));
    // A round that stops early hands on what it held, in order.
    ReportInOrder stopped({0, 1, 2, 3});
    EXPECT_TRUE(stopped.finished(outcome(3, CheckEnding::passed, 0)).empty());
    EXPECT_TRUE(stopped.finished(outcome(2, CheckEnding::passed, 0)).empty());
    // The order is the constructor's, not that of arrival, which was 3 before 2. Checks 0 and 1
    // never finished and are passed over.
    EXPECT_EQ(indices(stopped.rest()), (std::vector<std::size_t>{2, 3}));
    // What was handed on is no longer held, so a second call cannot report it twice.
    EXPECT_TRUE(stopped.rest().empty());
}

}  // namespace
