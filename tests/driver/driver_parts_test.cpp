// The driver's pure parts in-process: XML escaping, the summary in the runner's words, number
// formatting, and the CMake quoting of the CTest file.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include "driver/ctest_include.hpp"
#include "driver/formatted.hpp"
#include "driver/junit.hpp"
#include "driver/options.hpp"
#include "driver/outcome.hpp"
#include "driver/selection.hpp"
#include "subprocess.hpp"

namespace {

using namespace vyra_driver;

// One input with the two results expected of `escapeXml`: `text` for the call without a place,
// `attribute` for `XmlPlace::attribute`. In the table they differ just for the line feed and the
// tab.
struct Escape {
    std::string in;
    std::string text;
    std::string attribute;
};

// Malformed UTF-8 costs one U+FFFD per byte, so the three bytes of an encoded surrogate give
// three. A well-formed sequence for a code point that XML forbids, such as EF BF BE, gives one for
// the whole sequence, as a control character does.
TEST(XmlEscape, KeepsUtf8AndReplacesWhatXmlCannotHold) {
    // The row with the NUL passes its length, 3+1+4+1+3+1 = 13, because a plain literal would end
    // at the NUL. Its literal is split after `\x07`, or the `e` of "esc" would be read as one more
    // hex digit.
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
        // `PrintToString` shows control and malformed bytes as escapes, so a failing row can be
        // told from the others in the log.
        EXPECT_EQ(escapeXml(c.in), c.text) << testing::PrintToString(c.in);
        // An XML parser turns a raw line feed or tab in an attribute into a space, so there they
        // must be character references. A raw carriage return would be read back as a line feed
        // even in text, hence `&#13;` in both places.
        EXPECT_EQ(escapeXml(c.in, XmlPlace::attribute), c.attribute)
            << testing::PrintToString(c.in);
    }
}

// Builds a report with just the fields that the totals depend on here. The verdict is independent
// of the leak and the errors, so a check may be `passed` and still count as failed.
CheckReport outcome(CheckEnding verdict, bool leaked = false, std::uint64_t errors = 0) {
    CheckReport o;
    o.verdict = verdict;
    o.leaked = leaked;
    o.error_count = errors;
    return o;
}

// The reports of one run and the totals they must give. Rows leave out trailing totals that are
// zero; the ninth value, set just in the `not_run` row, counts checks that were not run.
struct Totals {
    std::vector<CheckReport> outcomes;
    // checks, passed, skipped, failed, leaked, errors logged, crashed, timed out
    vyra_runner::RunTotals totals;
};

// The counts behind the runner's summary (whose wording tests/runner/run_summary_test.cpp
// holds): crashes and timeouts are failures too, and so are leaks and logged errors, as the
// JUnit report counts them; errors add up without wrapping.
TEST(DriverSummary, CountsInTheRunnersTerms) {
    // An ill-ended check is counted once as failed, whatever its verdict: the passing pair with
    // one leak and 1 + 2 errors gives 0 passed, 2 failed, 1 leaked and 3 errors. A skipped check
    // that leaked leaves the skipped count too. `UINT64_MAX` plus 5 stays at `UINT64_MAX`.
    const Totals cases[] = {
        {{outcome(CheckEnding::passed), outcome(CheckEnding::passed)}, {2, 2, 0, 0, 0, 0}},
        {{outcome(CheckEnding::passed), outcome(CheckEnding::skipped)}, {2, 1, 1, 0, 0, 0}},
        {{outcome(CheckEnding::failed), outcome(CheckEnding::crashed),
          outcome(CheckEnding::timed_out)},
         {3, 0, 0, 3, 0, 0, 1, 1}},
        {{outcome(CheckEnding::not_run)}, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {{outcome(CheckEnding::interrupted)}, {1, 0, 0, 1, 0, 0}},
        // A check that leaked or logged an error failed, as in the JUnit report.
        {{outcome(CheckEnding::passed, true, 1), outcome(CheckEnding::passed, false, 2)},
         {2, 0, 0, 2, 1, 3}},
        {{outcome(CheckEnding::skipped, true, 0), outcome(CheckEnding::passed)},
         {2, 1, 0, 1, 1, 0}},
        {{outcome(CheckEnding::passed, false, UINT64_MAX), outcome(CheckEnding::passed, false, 5)},
         {2, 0, 0, 2, 0, UINT64_MAX}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Totals& c : cases) {
        const vyra_runner::RunTotals totals = runTotals(c.outcomes);
        // On a mismatch the log shows the computed totals as summary text.
        EXPECT_EQ(totals, c.totals) << vyra_runner::summaryText(totals).view();
        // The driver's exit rule is the runner's: any check that did not end well counts.
        bool any_failure = false;
        // Works out the failure from the single reports, not from the totals, so that
        // `countsAsFailure` and `exitStatus` are held to the same rule. A new `CheckEnding` has to
        // be handled in both ways of counting.
        for (const CheckReport& o : c.outcomes)
            any_failure = any_failure || countsAsFailure(o);
        EXPECT_EQ(vyra_runner::exitStatus(totals), any_failure ? 1 : 0);
    }
}

// Seconds in the JUnit file, the durations list and the live display: whole, however long.
TEST(Formatted, GivesTheWholeTextHoweverLong) {
    for (const double seconds : {0.0, 1.5, 123456.789, 1e30, 1e300}) {
        // The longest value, 1e300, takes 301 digits, a point and 3 decimals, 305 characters in
        // all, so 512 are enough.
        char expected[512];
        // `std::to_chars` with `fixed` and precision 3 gives the digits that `%.3f` should. It
        // writes no terminating NUL, so the string below is built from the buffer's start and the
        // returned end.
        const auto end = std::to_chars(expected, expected + sizeof expected, seconds,
                                       std::chars_format::fixed, 3)
                             .ptr;
        EXPECT_EQ(formatted("%.3f", seconds), std::string(expected, end));
    }
    EXPECT_EQ(formatted("%s", ""), "");
    // The result is 7 + 600 = 607 characters long, so a formatter that cuts at a fixed 256 or 512
    // bytes would fail here.
    EXPECT_EQ(
        formatted("[%zu/%zu] %s", std::size_t{3}, std::size_t{36}, std::string(600, 'x').c_str()),
        "[3/36] " + std::string(600, 'x'));
}

// A CMake bracket argument is taken literally, with no expansion of `$`, `;` or quotes. It ends at
// the first closing bracket with the same number of `=` signs, so that number must be one whose
// closing bracket the name does not contain or complete.
TEST(CtestInclude, QuotesEveryNameLiterally) {
    EXPECT_EQ(cmakeBracket("a b;c\"d$"), "[[a b;c\"d$]]");
    EXPECT_EQ(cmakeBracket("x]]y"), "[=[x]]y]=]");
    // The name has no `]]` of its own, but its last `]` followed by a plain `]]` would close the
    // argument one character early. One `=` avoids that.
    EXPECT_EQ(cmakeBracket("ends in ]"), "[=[ends in ]]=]");
    // Both `]]` and `]=]` occur in the name, so the first free level is two `=` signs.
    EXPECT_EQ(cmakeBracket("]=] and ]]"), "[==[]=] and ]]]==]");
    // Here the plain form works and one `=` would not: `]=` followed by `]=]` would close too
    // soon.
    EXPECT_EQ(cmakeBracket("ends in ]="), "[[ends in ]=]]");

    // The server's executable goes before the `--` and its arguments after it, as `parseOptions`
    // expects. `--name=` is quoted together with the name, which is a whole name and not a glob.
    // The driver's skip status and `SKIP_RETURN_CODE` must be the same number, or CTest would not
    // show a skipped check as skipped. `TIMEOUT 25` is `ctestTimeoutSeconds(5)`.
    EXPECT_EQ(ctestInclude({"m.test.A, B → C", "m.test.]]"}, "/d/vyra_driver",
                           {"/b/vyra_check", "--listen=-"}, 5, "vyra_check"),
              "# Written by vyra_driver --ctest-include: one test per check.\n"
              "add_test([[m.test.A, B → C]] [[/d/vyra_driver]] [[--timeout=5]] "
              "[[--skip-exit-code=77]] [[--name=m.test.A, B → C]] [[/b/vyra_check]] -- "
              "[[--listen=-]])\n"
              "set_tests_properties([[m.test.A, B → C]] PROPERTIES LABELS [[vyra_check]] "
              "TIMEOUT 25 SKIP_RETURN_CODE 77)\n"
              "add_test([=[m.test.]]]=] [[/d/vyra_driver]] [[--timeout=5]] "
              "[[--skip-exit-code=77]] [=[--name=m.test.]]]=] [[/b/vyra_check]] -- "
              "[[--listen=-]])\n"
              "set_tests_properties([=[m.test.]]]=] PROPERTIES LABELS [[vyra_check]] "
              "TIMEOUT 25 SKIP_RETURN_CODE 77)\n");
}

// CTest must never end the driver before the driver has reported the timeout itself: its
// limit covers the server's start (as long as a check, 10 s at least), the check and a margin.
TEST(CtestInclude, GivesCtestMoreTimeThanTheDriverCanTake) {
    // A 5 s check still gets the 10 s minimum for the server's start: 10 + 5 + 10 = 25.
    EXPECT_EQ(ctestTimeoutSeconds(5), 10 + 5 + 10);
    // Above the minimum the start is allowed as long as the check: 300 + 300 + 10 = 610.
    EXPECT_EQ(ctestTimeoutSeconds(300), 300 + 300 + 10);
    // A fraction of a second is kept, not rounded: 20.5.
    EXPECT_EQ(ctestTimeoutSeconds(0.5), 10 + 0.5 + 10);
}

// A command line and the number of jobs it must give.
struct JobsCase {
    std::vector<std::string> args;
    std::size_t jobs;  // 0 when the arguments must be refused
};

TEST(DriverOptions, TakesTheNumberOfJobsInEveryUsualForm) {
    // The accepted range is 1 to 256, with 1 when no option is given. The rows with 0 and 257 lie
    // just outside it, and a lone `-j` has no value to take.
    const JobsCase cases[] = {
        {{"x"}, 1},
        {{"-j", "2", "x"}, 2},
        {{"-j2", "x"}, 2},
        {{"--jobs=256", "x"}, 256},
        {{"--jobs", "2", "x"}, 2},
        {{"--jobs=2", "x"}, 2},
        {{"-j0", "x"}, 0},
        {{"-j", "257", "x"}, 0},
        {{"-jx", "x"}, 0},
        {{"--jobs=", "x"}, 0},
        {{"-j"}, 0},
    };
    for (const JobsCase& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        // A refused command line has no options to look at, so the row ends here before
        // `parsed.options` is dereferenced.
        if (c.jobs == 0) {
            EXPECT_FALSE(parsed.options.has_value()) << c.args[0];
            continue;
        }
        ASSERT_TRUE(parsed.options.has_value()) << c.args[0] << ": " << parsed.error;
        EXPECT_EQ(parsed.options->jobs, c.jobs) << c.args[0];
        // The value in `-j 2` must be used up by the option; otherwise `2` would be taken for the
        // executable in place of `x`.
        EXPECT_EQ(parsed.options->server_argv, (std::vector<std::string>{"x", "--listen=-"}));
    }
}

// A command line with the server command and the check timeout it must give. A row without a
// timeout expects the default of 300 s.
struct ServerArgs {
    std::vector<std::string> args;
    std::vector<std::string> server_argv;  // empty when the arguments must be refused
    std::chrono::milliseconds timeout{300'000};
};

// Options may come before or after the executable; the server's arguments come only after a
// `--`, exactly as given, and without them the server gets --listen=-.
TEST(DriverOptions, GoAnywhereBeforeADashDashAfterWhichTheServerArgumentsFollow) {
    using namespace std::chrono_literals;
    // A `--` right after `--filter` or `--name` is that option's value, not the separator. A `--`
    // before the executable makes all that follows the server's command, so `-j2` goes to the
    // server there. `x --` gives an empty argument list, which also drops the default
    // `--listen=-`. `--shard=4/4` is refused because shards count from 0.
    const ServerArgs cases[] = {
        {{"x"}, {"x", "--listen=-"}},
        {{"x", "--", "--listen=-", "--seed=5"}, {"x", "--listen=-", "--seed=5"}},
        {{"x", "--", "--listen=-", "--registry=passing"},
         {"x", "--listen=-", "--registry=passing"}},
        {{"x", "--", "serve"}, {"x", "serve"}},
        {{"x", "--"}, {"x"}},
        {{"--", "x", "-j2"}, {"x", "-j2"}},
        {{"x", "-j2", "--timeout=5"}, {"x", "--listen=-"}, 5s},
        {{"--timeout", "5", "x", "--", "--timeout=1"}, {"x", "--timeout=1"}, 5s},
        {{"x", "--timeout", "0.25"}, {"x", "--listen=-"}, 250ms},
        {{"--filter", "--", "x"}, {"x", "--listen=-"}},
        {{"--name", "--", "x"}, {"x", "--listen=-"}},
        {{"--name", "--", "x", "--", "y"}, {"x", "y"}},
        {{"x", "--seed=5"}, {}},
        {{"x", "serve"}, {}},
        {{"x", "--listen=-"}, {}},
        {{"--timeout"}, {}},
        {{"--shard=4/4", "x"}, {}},
        {{"--shard=1", "x"}, {}},
        {{"--shuffle=x", "x"}, {}},
        {{"--repeat=0", "x"}, {}},
        {{"--repeat=2", "--until-fail=2", "x"}, {}},
        {{"--filter=", "x"}, {}},
        {{"--filter=a", "--name=b", "x"}, {}},
        {{"--bogus", "x"}, {}},
    };
    for (const ServerArgs& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        const std::string what = testing::PrintToString(c.args);
        if (c.server_argv.empty()) {
            EXPECT_FALSE(parsed.options.has_value()) << what;
            // A refusal must also give a reason, since the error text is what can be shown to the
            // user.
            EXPECT_FALSE(parsed.error.empty()) << what;
            continue;
        }
        ASSERT_TRUE(parsed.options.has_value()) << what << ": " << parsed.error;
        EXPECT_EQ(parsed.options->server_argv, c.server_argv) << what;
        EXPECT_EQ(parsed.options->timeout, c.timeout) << what;
    }
}

TEST(DriverOptions, ReadsSelectionOrderAndRounds) {
    // The shard, the seed and the rounds have different values, so a number stored in the wrong
    // field shows up.
    const ParsedOptions parsed = parseOptions(
        {"--filter=a*:-b", "--shard=1/3", "--shuffle=7", "--until-fail=50", "--list", "x"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.filter, "a*:-b");
    EXPECT_EQ(o.shard, (Shard{1, 3}));
    EXPECT_TRUE(o.shuffle);
    EXPECT_EQ(o.shuffle_seed, 7u);
    // `--until-fail=50` fills the same `rounds` field as `--repeat`; `until_fail` tells the two
    // apart.
    EXPECT_EQ(o.rounds, 50u);
    EXPECT_TRUE(o.until_fail);
    EXPECT_TRUE(o.list_only);

    const ParsedOptions record = parseOptions(
        {"--fail-fast", "--rerun-failed", "--record=r.last-run", "--skip-exit-code=77", "x"});
    ASSERT_TRUE(record.options.has_value()) << record.error;
    EXPECT_TRUE(record.options->fail_fast);
    EXPECT_TRUE(record.options->rerun_failed);
    EXPECT_EQ(record.options->record_path, "r.last-run");
    EXPECT_EQ(record.options->skip_exit_code, 77);
    EXPECT_EQ(parseOptions({"--record=", "x"}).error, "--record needs a file name");
    // 2 and 256 are the nearest values outside the range, and `x` is no number; one message serves
    // for all three.
    for (const char* code : {"--skip-exit-code=2", "--skip-exit-code=256", "--skip-exit-code=x"})
        EXPECT_EQ(parseOptions({code, "x"}).error,
                  "--skip-exit-code needs an exit status between 3 and 255")
            << code;

    const ParsedOptions random = parseOptions({"--shuffle", "--repeat=3", "x"});
    ASSERT_TRUE(random.options.has_value()) << random.error;
    EXPECT_TRUE(random.options->shuffle);
    // Without a seed the parser leaves it empty and does not choose one, so a caller can tell a
    // given seed from a missing one.
    EXPECT_FALSE(random.options->shuffle_seed.has_value());
    EXPECT_EQ(random.options->rounds, 3u);
    EXPECT_FALSE(random.options->until_fail);
}

// A pattern and a name with the expected answer, used both for single globs and for whole filters.
// The views point at string literals, which outlive the tables.
struct Match {
    std::string_view pattern;
    std::string_view name;
    bool matches;
};

TEST(Filter, GlobsMatchWholeNames) {
    // `*aab` against `aaaab` needs a star that tries again: the first two letters fit `aa`, then
    // `b` fails, and the match is found once the star has taken two letters. A backslash at the
    // very end has nothing to escape and stands for itself.
    const Match cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "vyra_kernel.test.PGL4: determinant", true},
        {"a", "a", true},
        {"a", "ab", false},
        {"?", "", false},
        {"?", "a", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*PGL4*", "vyra_kernel.test.PGL4: determinant", true},
        {"*PGL4", "vyra_kernel.test.PGL4: determinant", false},
        {"*.test.*: d*", "vyra_kernel.test.PGL4: determinant", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"**a", "a", true},
        {"*aab", "aaaab", true},
        {"vyra_?oler.*", "vyra_poler.test.x", true},
        {"*Π_Λ*", "vyra_kernel.test.Π_Λ projector", true},
        // One '?' is one character, however many bytes it takes.
        {"g? = I", "g² = I", true},
        {"g?? = I", "g² = I", false},
        {"traverse ?? twice", "traverse π₁ twice", true},
        {"A ? Aᵀ", "A − Aᵀ", true},
        {"\xff?", "\xff\xfe", true},  // bytes outside UTF-8 are a character each
        // A backslash makes the next character literal.
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        {"a\\\\b", "a\\b", true},
        {"a\\:b", "a:b", true},
        {"a\\", "a\\", true},
    };
    for (const Match& c : cases)
        EXPECT_EQ(globMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(Filter, PositivePatternsThenExclusionsAfterADash) {
    const std::string_view comptime = "vyra_kernel.test.PGL4 comptime: pglFromHomogeneous";
    const std::string_view det = "vyra_kernel.test.PGL4: determinant";
    const std::string_view guard = "vyra_poler.test.Z2ZGuard: isForeign";
    // A filter that starts with an exclusion selects every name not excluded. `*Guard: isForeign`
    // is split at the colon into `*Guard` and ` isForeign`, and neither matches the whole name, so
    // the colon has to be escaped.
    const Match cases[] = {
        {"*PGL4*:-*comptime*", det, true},
        {"*PGL4*:-*comptime*", comptime, false},
        {"*PGL4*:-*comptime*", guard, false},
        {"*Guard*:*determinant", det, true},
        {"*Guard*:*determinant", guard, true},
        {"*Guard*:*determinant", comptime, false},
        {"-*Guard*", det, true},
        {"-*Guard*", guard, false},
        {"*:-*Guard*:*comptime*", comptime, false},
        {"*:-*Guard*:*comptime*", det, true},
        // Only a dash that starts a pattern starts the exclusions.
        {"*Newton-Schulz*", "vyra_kernel.test.PGL4: Newton-Schulz inverse", true},
        {"*-*", "a-b", true},
        {"*-*", "ab", false},
        {"*b*:-*a*:*c*", "b", true},
        {"*b*:-*a*:*c*", "bc", false},  // "*c*" follows the first exclusion: it excludes too
        {"\\-a", "-a", true},
        {"-\\-a", "-a", false},
        {"-\\-a", "a", true},
        // ':' separates patterns unless escaped.
        {"*Guard: isForeign", guard, false},
        {"*Guard\\: isForeign", guard, true},
        {"x:*Guard\\: is*", guard, true},
    };
    for (const Match& c : cases)
        EXPECT_EQ(filterMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// Slowest first; a time that would show as 0.000 s is given in milliseconds.
TEST(Durations, ListTheSlowestInSecondsOrMilliseconds) {
    std::vector<CheckReport> outcomes(4);
    // 0.0005 rounds up to 0.001 and stays in seconds, while 0.00049 would round to 0.000 and is
    // shown as 0.490 ms. The 0.0002 s check is the fastest of four and drops out of a list of
    // three.
    const double seconds[] = {0.0002, 1.5, 0.0005, 0.00049};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        outcomes[i].name = "m.test." + std::to_string(i);
        outcomes[i].seconds = seconds[i];
    }
    EXPECT_EQ(durationsText(outcomes, 3),
              "Slowest checks:\n"
              "   1.500 s  m.test.1\n"
              "   0.001 s  m.test.2\n"
              "   0.490 ms m.test.3\n");
    // A count of 0 gives no text at all, not even the heading.
    EXPECT_EQ(durationsText(outcomes, 0), "");
}

// Every name of vyra_check's registry, with its special characters escaped, selects exactly
// that check among all of them.
TEST(Filter, EveryRegisteredNameEscapedSelectsExactlyItself) {
    const auto names =
        vyra_test::readFile(std::string(SERVER_GOLDEN_DIR) + "/vyra_check_names.txt");
    std::vector<std::string> registry;
    // Cuts the file at each newline; `end + 1` steps over the newline, so it is not part of a
    // name.
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\n', at);
        registry.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    // Stops the test on an empty or shortened list, with which the loops below would compare
    // little or nothing and still pass.
    ASSERT_EQ(registry.size(), 36u);
    for (const std::string& name : registry) {
        // Tried against all 36 names, so an escape that is too loose and also selects another
        // check fails as well as one that misses its own.
        const std::string filter = escapedForFilter(name);
        for (const std::string& other : registry)
            EXPECT_EQ(filterMatches(filter, other), other == name) << filter << " / " << other;
    }
    // The dash is escaped inside a name too, although it has a meaning just at the start of a
    // pattern; the escaped form matches the same text.
    EXPECT_EQ(escapedForFilter("a:b-c*d?e\\f"), "a\\:b\\-c\\*d\\?e\\\\f");
}

// Shard I of N takes the I-th selected check and every N-th after it.
TEST(Selection, AShardTakesEveryNthCheckFromTheIth) {
    // These are indices of checks with gaps between them, so a shard that returned positions in
    // the list instead of the values would fail.
    const std::vector<std::size_t> selected = {3, 5, 8, 13, 21, 34, 55};
    struct ShardCase {
        Shard shard;
        std::vector<std::size_t> part;
    };
    // Shard {1, 3} takes positions 1 and 4, which hold 5 and 21. Shard {7, 8} is valid but empty,
    // because the list has just seven entries.
    const ShardCase cases[] = {
        {{0, 1}, {3, 5, 8, 13, 21, 34, 55}},
        {{0, 3}, {3, 13, 55}},
        {{1, 3}, {5, 21}},
        {{2, 3}, {8, 34}},
        {{6, 7}, {55}},
        {{7, 8}, {}},
    };
    for (const ShardCase& c : cases)
        EXPECT_EQ(shardOf(selected, c.shard), c.part) << c.shard.index << "/" << c.shard.count;
}

TEST(Selection, ShardsAreDisjointAndTogetherHoldEveryCheckOnce) {
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < 36; i += 2)
        selected.push_back(i);  // 18 checks, not a multiple of the shard counts below
    // With 5 shards the 18 checks split 4, 4, 4, 3, 3; with 40 shards, 22 of them are empty.
    for (const std::size_t count : {1u, 4u, 5u, 18u, 40u}) {
        std::vector<std::size_t> all;
        for (std::size_t index = 0; index < count; ++index) {
            const auto part = shardOf(selected, {index, count});
            // The same input must give the same part each time, or shards run separately could
            // overlap or miss a check.
            EXPECT_EQ(part, shardOf(selected, {index, count}));
            all.insert(all.end(), part.begin(), part.end());
        }
        // The parts come one shard after another, so they are sorted before the comparison. A
        // check that is missing or taken twice still makes the lists differ.
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, selected) << count << " shards";
    }
}

TEST(Selection, TheEnvironmentGivesAShardOnlyWhenBothVariablesAreRight) {
    std::string error;
    // Neither variable set is no error. As the result is empty for wrong values too, a caller has
    // to look at `error` to tell the two cases apart.
    EXPECT_EQ(shardFromEnvironment(nullptr, nullptr, error), std::nullopt);
    EXPECT_EQ(error, "");
    EXPECT_EQ(shardFromEnvironment("2", "4", error), (Shard{2, 4}));
    EXPECT_EQ(error, "");
    // The first pair spells out its type because the braced rows after it have none of their own.
    // One variable without the other is an error, as is an index equal to the total.
    for (const auto& [index, total] : {std::pair<const char*, const char*>{"4", "4"},
                                       {"1", nullptr},
                                       {nullptr, "4"},
                                       {"-1", "4"},
                                       {"x", "4"},
                                       {"0", "0"}}) {
        // Cleared for each row, so that a message left by the row before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_EQ(shardFromEnvironment(index, total, error), std::nullopt);
        EXPECT_NE(error, "") << (index ? index : "unset") << "/" << (total ? total : "unset");
    }
}

TEST(Selection, AShuffleDependsOnlyOnItsSeed) {
    std::vector<std::size_t> order(36);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto seven = shuffled(order, 7);
    EXPECT_EQ(shuffled(order, 7), seven);
    // Two seeds might by chance give the same order, so this holds for the chosen seeds 7 and 8; a
    // change to the shuffle has to be checked against them.
    EXPECT_NE(shuffled(order, 8), seven);
    EXPECT_NE(seven, order);
    auto sorted = seven;
    std::sort(sorted.begin(), sorted.end());
    // Sorting gives back 0 to 35, so the shuffle neither loses nor repeats a check.
    EXPECT_EQ(sorted, order);
    EXPECT_EQ(shuffled({}, 7), std::vector<std::size_t>{});
}

}  // namespace
