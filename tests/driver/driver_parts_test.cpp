// The driver's pure parts in-process: XML escaping, the summary in the runner's words, and the
// CMake quoting of the CTest file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ctest_include.hpp"
#include "driver/junit.hpp"
#include "driver/options.hpp"
#include "driver/outcome.hpp"

namespace {

using namespace vyra_driver;

struct Escape {
    std::string in;
    std::string text;
    std::string attribute;
};

TEST(XmlEscape, KeepsUtf8AndReplacesWhatXmlCannotHold) {
    const Escape cases[] = {
        {"plain", "plain", "plain"},
        {"<a & 'b' \"c\">", "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;",
         "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;"},
        {"π₁ → Π_Λ ≢ ³ 😀", "π₁ → Π_Λ ≢ ³ 😀", "π₁ → Π_Λ ≢ ³ 😀"},
        {"line\nnext\ttab\rcr", "line\nnext\ttab&#13;cr", "line&#10;next&#9;tab&#13;cr"},
        {std::string("nul\0bell\x07"
                     "esc\x1b",
                     13),
         "nul\uFFFDbell\uFFFDesc\uFFFD", "nul\uFFFDbell\uFFFDesc\uFFFD"},
        {"\xff\xfe", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
        {"\xc0\xaf overlong", "\uFFFD\uFFFD overlong", "\uFFFD\uFFFD overlong"},
        {"\xed\xa0\x80 surrogate", "\uFFFD\uFFFD\uFFFD surrogate", "\uFFFD\uFFFD\uFFFD surrogate"},
        {"cut \xe2\x86", "cut \uFFFD\uFFFD", "cut \uFFFD\uFFFD"},
        {"\xef\xbf\xbe not a character", "\uFFFD not a character", "\uFFFD not a character"},
    };
    for (const Escape& c : cases) {
        EXPECT_EQ(escapeXml(c.in), c.text) << testing::PrintToString(c.in);
        EXPECT_EQ(escapeXml(c.in, XmlPlace::attribute), c.attribute)
            << testing::PrintToString(c.in);
    }
}

CheckOutcome outcome(Verdict verdict, bool leaked = false, std::uint64_t errors = 0) {
    CheckOutcome o;
    o.verdict = verdict;
    o.leaked = leaked;
    o.error_count = errors;
    return o;
}

struct Totals {
    std::vector<CheckOutcome> outcomes;
    // checks, passed, skipped, failed, leaked, errors logged, crashed, timed out
    vyra_runner::RunTotals totals;
};

// The counts behind the runner's summary (whose wording tests/runner/run_summary_test.cpp
// holds): crashes and timeouts are failures too, errors add up without wrapping.
TEST(DriverSummary, CountsInTheRunnersTerms) {
    const Totals cases[] = {
        {{outcome(Verdict::passed), outcome(Verdict::passed)}, {2, 2, 0, 0, 0, 0}},
        {{outcome(Verdict::passed), outcome(Verdict::skipped)}, {2, 1, 1, 0, 0, 0}},
        {{outcome(Verdict::failed), outcome(Verdict::crashed), outcome(Verdict::timed_out)},
         {3, 0, 0, 3, 0, 0, 1, 1}},
        {{outcome(Verdict::not_run)}, {1, 0, 0, 1, 0, 0}},
        {{outcome(Verdict::passed, true, 1), outcome(Verdict::passed, false, 2)},
         {2, 2, 0, 0, 1, 3}},
        {{outcome(Verdict::passed, false, UINT64_MAX), outcome(Verdict::passed, false, 5)},
         {2, 2, 0, 0, 0, UINT64_MAX}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Totals& c : cases) {
        const vyra_runner::RunTotals totals = runTotals(c.outcomes);
        EXPECT_EQ(totals, c.totals) << vyra_runner::summaryText(totals).view();
        // The driver's exit rule is the runner's: any check that did not end well counts.
        bool any_failure = false;
        for (const CheckOutcome& o : c.outcomes)
            any_failure = any_failure || countsAsFailure(o);
        EXPECT_EQ(vyra_runner::exitStatus(totals), any_failure ? 1 : 0);
    }
}

TEST(CtestInclude, QuotesEveryNameLiterally) {
    EXPECT_EQ(cmakeBracket("a b;c\"d$"), "[[a b;c\"d$]]");
    EXPECT_EQ(cmakeBracket("x]]y"), "[=[x]]y]=]");
    EXPECT_EQ(cmakeBracket("ends in ]"), "[=[ends in ]]=]");
    EXPECT_EQ(cmakeBracket("]=] and ]]"), "[==[]=] and ]]]==]");
    EXPECT_EQ(cmakeBracket("ends in ]="), "[[ends in ]=]]");

    EXPECT_EQ(ctestInclude({"m.test.A, B → C", "m.test.]]"}, "/d/vyra_driver",
                           {"/b/vyra_check", "--listen=-"}, 300, "vyra_check"),
              "# Written by vyra_driver --ctest-include: one test per check.\n"
              "add_test([[m.test.A, B → C]] [[/d/vyra_driver]] [[--timeout=300]] "
              "[[--name=m.test.A, B → C]] [[/b/vyra_check]] [[--listen=-]])\n"
              "set_tests_properties([[m.test.A, B → C]] PROPERTIES LABELS [[vyra_check]])\n"
              "add_test([=[m.test.]]]=] [[/d/vyra_driver]] [[--timeout=300]] "
              "[=[--name=m.test.]]]=] [[/b/vyra_check]] [[--listen=-]])\n"
              "set_tests_properties([=[m.test.]]]=] PROPERTIES LABELS [[vyra_check]])\n");
}

struct JobsCase {
    std::vector<std::string> args;
    std::size_t jobs;  // 0 when the arguments must be refused
};

TEST(DriverOptions, TakesTheNumberOfJobsInEveryUsualForm) {
    const JobsCase cases[] = {
        {{"x"}, 1},        {{"-j", "2", "x"}, 2},   {{"-j2", "x"}, 2}, {{"--jobs=256", "x"}, 256},
        {{"-j0", "x"}, 0}, {{"-j", "257", "x"}, 0}, {{"-jx", "x"}, 0}, {{"--jobs=", "x"}, 0},
        {{"-j"}, 0},
    };
    for (const JobsCase& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        if (c.jobs == 0) {
            EXPECT_FALSE(parsed.options.has_value()) << c.args[0];
            continue;
        }
        ASSERT_TRUE(parsed.options.has_value()) << c.args[0] << ": " << parsed.error;
        EXPECT_EQ(parsed.options->jobs, c.jobs) << c.args[0];
        EXPECT_EQ(parsed.options->server_argv, (std::vector<std::string>{"x", "--listen=-"}));
    }
}

}  // namespace
