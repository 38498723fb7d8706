// vyra_driver over checks that misuse the server's standard streams (tests/fixtures/
// fixture_hostile.cpp): whatever a check does to descriptors 0, 1 and 2, every check is
// reported with its own verdict and its own output, the summary and the JUnit report say the
// same, and the run takes a small part of its time limit.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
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
        R"(^[0-9]+/[0-9]+ hostile\.test\.(.*?)\.\.\.(OK|SKIP|TIMEOUT|INTERRUPTED|NOT RUN|FAIL.*|CRASH.*)$)"};
    static const std::regex summary_line{
        R"(^([0-9]+ passed; |All [0-9]+ tests passed\.|Round [0-9]+/[0-9]+$|Interrupted by ))"};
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

// The driver's arguments for a run of the hostile fixture: the case's own, then the checks, the
// JUnit file and a record of its own, fresh each time, so that the checks start in registry
// order whatever ran before.
std::vector<std::string> hostileArgs(std::vector<std::string> args, const std::string& filter,
                                     const std::string& junit) {
    const std::string record = junit + ".last-run";
    std::filesystem::remove(record);
    args.insert(args.end(),
                {"--filter=" + filter, "--junit=" + junit, "--record=" + record, FIXTURE_HOSTILE});
    return args;
}

class HostileCheck : public testing::TestWithParam<Fault> {};

TEST_P(HostileCheck, EveryCheckGetsItsOwnVerdictAndOutputWellWithinTheTimeLimit) {
    const Fault& f = GetParam();
    const std::string junit = tempPath(std::string("hostile_") + f.id + ".xml");
    const auto began = std::chrono::steady_clock::now();
    const auto result = runDriver(hostileArgs(f.args, f.filter, junit));
    const auto took = std::chrono::steady_clock::now() - began;

    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_LT(took, f.wall_bound) << result.err;

    const auto found = outcomes(result.err);
    EXPECT_EQ(found.size(), f.rounds * f.checks.size()) << result.err;
    // (See RunFault below for runs that are also counted for what they leave behind.)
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

// Runs that a check disturbs beyond its streams (a forked child that returns from the check,
// bytes on the protocol's own descriptors, silenced marks, a server moved out of its process
// group, children left behind) or that a signal interrupts. Every process of such a run carries
// a tag in its environment; none may be left once the driver has ended.

struct Case {
    std::string name;                   // the title after "hostile.test."
    std::string verdict;                // its outcome line's end; empty when it has none (not run)
    std::string junit;                  // "" (passed), "failure", "skipped" or "error:<type>"
    std::optional<std::string> output;  // the start of what follows its outcome line
    // What it shows when the fault did not come about (a check that reads the requests queued
    // behind it finds none when the driver queued none), with the summary of such a run.
    std::optional<std::string> or_verdict = std::nullopt;
    std::string or_summary = {};
};

struct RunFault {
    const char* id;
    std::vector<std::string> args;
    std::vector<Case> checks;  // in the order run
    std::string summary;       // the end of standard error
    int exit_code;             // when the driver exits
    int signal;                // sent once a check has started, and the one the driver dies by
    std::chrono::seconds wall_bound;
    std::size_t processes_left = 0;  // kept on purpose (--keep-daemons), ended by the test
    // The servers that ended by themselves where no check ran: each a JUnit test case of its
    // own, "check server N", with an error of type "server ended" and this message.
    std::vector<std::pair<std::string, std::string>> server_ends = {};
};

void PrintTo(const RunFault& fault, std::ostream* out) {
    *out << fault.id;
}

// The processes alive now whose environment holds `entry`.
std::vector<int> processesWith(const std::string& entry) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(environ)), {});
        if (("\0" + text).find("\0" + entry + "\0") == std::string::npos &&
            !text.starts_with(entry + "\0"))
            continue;
        found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// What a process killed a moment ago needs to be gone from /proc, and no more.
std::vector<int> processesLeft(const std::string& entry) {
    std::vector<int> left = processesWith(entry);
    for (int tries = 0; tries < 50 && !left.empty(); ++tries) {
        std::this_thread::sleep_for(20ms);
        left = processesWith(entry);
    }
    return left;
}

// Each <testcase>'s title and what it holds: "" (passed), "failure", "skipped", "error:<type>".
std::vector<std::pair<std::string, std::string>> junitCases(const std::string& file) {
    static const std::regex testcase{
        R"re(<testcase classname="[^"]*" name="([^"]*)" time="[^"]*"(/>|><(failure|error|skipped)( type="([^"]*)")?))re"};
    const std::string xml = vyra_test::readFile(file);
    std::vector<std::pair<std::string, std::string>> cases;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), testcase);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        std::string kind = m[3];
        if (kind == "error") kind += ":" + m[5].str();
        cases.emplace_back(std::regex_replace(m[1].str(), std::regex("&apos;"), "'"), kind);
    }
    return cases;
}

const std::string child_returned =
    "check runner: a process forked by the check returned from it; it ended with status 125\n";

std::vector<Case> aheadOk(int count) {
    std::vector<Case> checks;
    for (int i = 1; i <= count; ++i)
        checks.push_back({"ahead " + std::to_string(i), ok, "", ""});
    return checks;
}

std::vector<Case> join(std::vector<Case> a, const std::vector<Case>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Case> behind{
    {"behind 1", ok, "", ""},
    {"behind 2: fails", fail, "failure", "fails behind\n"},
    {"behind 3: crashes", segv, "error:crash", std::nullopt},
    {"behind 4", ok, "", ""},
    {"behind 5", ok, "", ""},
};

// The server that ran the check before ended after its reply, before it began "behind 1": that
// one never started there, so it starts once on the next server, and says why it moved.
std::vector<Case> behindAServerThatDiedAfterAReply() {
    std::vector<Case> checks = behind;
    checks.front().output =
        "[vyra_driver: the server that had it ended after the reply of hostile.test.reply: the "
        "server dies right after it, before it began this check (terminated by signal SIGSYS); "
        "it ran on a new server]\n";
    return checks;
}

std::vector<Case> interrupted() {
    return {{"passes", ok, "", ""},
            {"fails", fail, "failure", "fails after the others\n"},
            {"interrupt: waits", "INTERRUPTED", "error:interrupted", ""},
            {"behind 1", "NOT RUN", "skipped", std::nullopt},
            {"behind 4", "NOT RUN", "skipped", std::nullopt}};
}

std::string interruptedSummary(const std::string& signal) {
    return "1 passed; 0 skipped; 2 failed.\nInterrupted by " + signal +
           "; 2 checks were not run; running then: hostile.test.interrupt: waits\n";
}

const RunFault run_faults[] = {
    {"forked_child_returns_from_the_check",
     {"--timeout=20"},
     join(join(aheadOk(6),
               {{"fork: the child returns from the check", fail, "failure", child_returned}}),
          behind),
     "9 passed; 0 skipped; 3 failed.\n1 tests crashed.\n",
     1,
     0,
     10s},
    {"forked_child_returns_at_j4_shuffled",
     {"--timeout=20", "-j4", "--repeat=2", "--shuffle=7"},
     join(aheadOk(6),
          {{"fork: the child returns from the check", fail, "failure", child_returned}}),
     "12 passed; 0 skipped; 2 failed.\n2 of 2 rounds failed: 1, 2.\n",
     1,
     0,
     10s},
    {"header_bytes_on_the_protocol_descriptors",
     {"--timeout=20"},
     join(join(aheadOk(6),
               {{"protocol: writes a header into descriptors above 2",
                 "CRASH (the server sent bytes that are not its own; a check wrote on the "
                 "protocol's descriptors; terminated by signal SIGKILL)",
                 "error:crash", std::nullopt}}),
          behind),
     "9 passed; 0 skipped; 3 failed.\n2 tests crashed.\n",
     1,
     0,
     10s},
    // The server the driver finds lost lives on: it is ended at once, not given time to end.
    {"a_lost_server_that_lives_on_is_ended_at_once",
     {"--timeout=20"},
     {{"protocol: writes a header, then sleeps",
       "CRASH (the server sent bytes that are not its own; a check wrote on the protocol's "
       "descriptors; terminated by signal SIGKILL)",
       "error:crash", std::nullopt},
      {"behind 1", ok, "", ""}},
     "1 passed; 0 skipped; 1 failed.\n1 tests crashed.\n",
     1,
     0,
     2s},
    {"reads_the_request_descriptor",
     {"--timeout=20"},
     join(join(aheadOk(6), {{"protocol: reads the request descriptor",
                             "CRASH (the server did not get every request sent; a check read "
                             "the protocol's requests; terminated by signal SIGKILL)",
                             "error:crash", std::nullopt, ok,
                             "10 passed; 0 skipped; 2 failed.\n1 tests crashed.\n"}}),
          behind),
     "9 passed; 0 skipped; 3 failed.\n2 tests crashed.\n",
     1,
     0,
     10s},
    // The server dies between two checks, after the reply of one: that check keeps its result,
    // nobody is charged with the end, and the end counts against the run on its own.
    {"the_server_dies_right_after_a_reply",
     {"--timeout=20"},
     join(join(aheadOk(6), {{"reply: the server dies right after it", ok, "", ""}}),
          behindAServerThatDiedAfterAReply()),
     "10 passed; 0 skipped; 2 failed.\n1 tests crashed.\nCheck server 1 terminated by signal "
     "SIGSYS between checks, after hostile.test.reply: the server dies right after it "
     "replied.\n",
     1,
     0,
     10s,
     0,
     {{"check server 1",
       "Check server 1 terminated by signal SIGSYS between checks, after hostile.test.reply: the "
       "server dies right after it replied; no check is charged with it"}}},
    // The same after the server's last check, when it was told to exit: every check passed, and
    // the run fails for the server's end alone.
    {"the_server_dies_after_its_last_reply",
     {"--timeout=20"},
     {{"passes", ok, "", ""}, {"reply: the server dies right after it", ok, "", ""}},
     "All 2 tests passed.\nCheck server 1 terminated by signal SIGSYS after its last check, "
     "hostile.test.reply: the server dies right after it, replied.\n",
     1,
     0,
     10s,
     0,
     {{"check server 1",
       "Check server 1 terminated by signal SIGSYS after its last check, hostile.test.reply: the "
       "server dies right after it, replied; no check is charged with it"}}},
    {"an_atexit_handler_ends_the_server_as_it_exits",
     {"--timeout=20"},
     {{"passes", ok, "", ""},
      {"exit: an atexit handler ends the server with status 3", ok, "", ""}},
     "All 2 tests passed.\nCheck server 1 exited with status 3 after its last check, "
     "hostile.test.exit: an atexit handler ends the server with status 3, replied.\n",
     1,
     0,
     10s,
     0,
     {{"check server 1",
       "Check server 1 exited with status 3 after its last check, hostile.test.exit: an atexit "
       "handler ends the server with status 3, replied; no check is charged with it"}}},
    // Each round's servers are counted anew, and the round says whose they were.
    {"an_atexit_handler_ends_the_server_in_each_round",
     {"--timeout=20", "--repeat=2"},
     {{"passes", ok, "", ""},
      {"exit: an atexit handler ends the server with status 3", ok, "", ""}},
     "All 4 tests passed.\nRound 1: Check server 1 exited with status 3 after its last check, "
     "hostile.test.exit: an atexit handler ends the server with status 3, replied.\nRound 2: "
     "Check server 1 exited with status 3 after its last check, hostile.test.exit: an atexit "
     "handler ends the server with status 3, replied.\n2 of 2 rounds failed: 1, 2.\n",
     1,
     0,
     10s,
     0,
     {{"check server 1",
       "Check server 1 exited with status 3 after its last check, hostile.test.exit: an atexit "
       "handler ends the server with status 3, replied; no check is charged with it"}}},
    {"silenced_marks",
     {"--timeout=60"},
     join(join(aheadOk(3), {{"marks: silences the server copy of stderr",
                             "CRASH (the server sent a reply without its mark; a check "
                             "silenced the server's standard error; terminated by signal "
                             "SIGKILL)",
                             "error:crash", std::nullopt}}),
          behind),
     "6 passed; 0 skipped; 3 failed.\n2 tests crashed.\n",
     1,
     0,
     10s},
    {"server_in_the_drivers_group_and_daemons",
     {"--timeout=20"},
     {{"group: joins the driver group", ok, "", ""},
      {"leaves a child", ok, "", ""},
      {"leaves a setsid daemon", ok, "", ""},
      {"behind 1", ok, "", ""}},
     "All 4 tests passed.\n",
     0,
     0,
     10s},
    // Kept on request: the setsid daemon outlives the run; the child in the server's process
    // group still ends with it.
    {"daemons_kept_on_request",
     {"--timeout=20", "--keep-daemons"},
     {{"leaves a child", ok, "", ""}, {"leaves a setsid daemon", ok, "", ""}},
     "All 2 tests passed.\n",
     0,
     0,
     10s,
     1},
    // A program a check runs inherits no descriptor of the server's or the driver's.
    {"a_program_a_check_runs_sees_only_0_1_and_2",
     {"--timeout=20"},
     {{"exec: runs a program", ok, "", "open in the program: 0 1 2\n"}, {"behind 1", ok, "", ""}},
     "All 2 tests passed.\n",
     0,
     0,
     10s},
    // Descriptor 0 is set again before each check, not only at the server's start.
    {"a_pipe_left_on_descriptor_0_is_not_the_next_checks",
     {"--timeout=5"},
     {{"fd 0: leaves a pipe", ok, "", ""}, {"fd 0: reads to the end", ok, "", ""}},
     "All 2 tests passed.\n",
     0,
     0,
     4s},
    // Standard error is read while standard output is: neither fills up, and a short check on
    // the other server keeps its time.
    {"five_megabytes_on_each_stream_beside_a_short_check",
     {"-j2", "--timeout=1"},
     {{"output: five megabytes on each stream", ok, "", std::nullopt},
      {"takes a fifth of a second", ok, "", ""}},
     "All 2 tests passed.\n",
     0,
     0,
     5s},
    // A child that a check leaves and that ends at once is reaped by its server: the next check
    // finds no zombie among the server's children.
    {"no_zombie_is_left",
     {"--timeout=20"},
     {{"zombies: leaves a child that ends", ok, "", ""},
      {"zombies: none among the server's children", ok, "", ""}},
     "All 2 tests passed.\n",
     0,
     0,
     10s},
    {"interrupted_by_sigint",
     {"--timeout=60"},
     interrupted(),
     interruptedSummary("SIGINT"),
     0,
     SIGINT,
     10s},
    {"interrupted_by_sigterm",
     {"--timeout=60"},
     interrupted(),
     interruptedSummary("SIGTERM"),
     0,
     SIGTERM,
     10s},
    {"interrupted_by_sighup",
     {"--timeout=60"},
     interrupted(),
     interruptedSummary("SIGHUP"),
     0,
     SIGHUP,
     10s},
};

// A --filter that selects exactly the checks by their titles.
std::string filterFor(const std::vector<Case>& checks) {
    std::string filter;
    for (const Case& c : checks) {
        std::string escaped;
        for (const char ch : c.name) {
            if (ch == ':' || ch == '-' || ch == '*' || ch == '?' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        filter += (filter.empty() ? "" : ":") + std::string("hostile.test.") + escaped;
    }
    return filter;
}

class HostileRun : public testing::TestWithParam<RunFault> {};

TEST_P(HostileRun, NobodyElseIsChargedAndNothingOfTheRunIsLeft) {
    const RunFault& f = GetParam();
    const std::string junit = tempPath(std::string("hostile_run_") + f.id + ".xml");
    const std::string started = tempPath(std::string("hostile_started_") + f.id);
    std::filesystem::remove(started);
    const std::string tag = "VYRA_RUN_TAG=" + std::string(f.id) + "." + std::to_string(::getpid());
    const std::string starts = tempPath(std::string("hostile_starts_") + f.id);
    std::filesystem::remove(starts);
    std::vector<std::string> args = hostileArgs(f.args, filterFor(f.checks), junit);
    args.insert(args.begin(), VYRA_DRIVER);
    const auto began = std::chrono::steady_clock::now();
    const auto result = vyra_test::runProcess(
        args,
        {.input = {},
         .timeout = 60s,
         .env = {tag, "VYRA_HOSTILE_STARTED=" + started, "VYRA_HOSTILE_STARTS=" + starts}},
        {.file = f.signal != 0 ? started : std::string(), .signal = f.signal});
    const auto took = std::chrono::steady_clock::now() - began;

    ASSERT_FALSE(result.timed_out) << result.err;
    if (f.signal != 0) {
        EXPECT_FALSE(result.exited) << result.err;
        EXPECT_EQ(result.signal, f.signal) << result.err;
    } else {
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_code, f.exit_code) << result.err;
    }
    EXPECT_LT(took, f.wall_bound) << result.err;

    std::size_t rounds = 1;
    for (const std::string& a : f.args)
        if (a.starts_with("--repeat=")) rounds = std::stoul(a.substr(9));
    const auto found = outcomes(result.err);
    std::size_t shown = 0;
    std::string summary = f.summary;
    std::vector<std::string> no_fault;  // the checks whose fault did not come about
    for (const Case& c : f.checks) {
        SCOPED_TRACE(c.name);
        std::size_t seen = 0;
        for (const Shown& s : found) {
            if (s.name != c.name) continue;
            ++seen;
            if (c.or_verdict && s.verdict == *c.or_verdict) {
                summary = c.or_summary;
                no_fault.push_back(c.name);
                continue;
            }
            EXPECT_EQ(s.verdict, c.verdict) << result.err;
            if (c.output) {
                EXPECT_TRUE(s.output.starts_with(*c.output)) << s.output;
            }
        }
        EXPECT_EQ(seen, c.verdict.empty() ? 0 : rounds) << result.err;
        shown += seen;
        // The checks behind count their starts: each starts once a round, or, when the server
        // that had it may have begun it before it was ended, maybe once more, with its report
        // saying so; never in a process that is not its server's (a forked child), never
        // silently.
        if (!c.name.starts_with("behind")) continue;
        const std::string noted =
            std::filesystem::exists(starts) ? vyra_test::readFile(starts) : std::string();
        std::size_t started_count = 0;
        for (std::size_t at = 0; (at = noted.find(c.name + "\n", at)) != std::string::npos;
             at += c.name.size())
            if (at == 0 || noted[at - 1] == '\n') ++started_count;
        const bool said_again = std::ranges::any_of(found, [&](const Shown& s) {
            return s.name == c.name &&
                   s.output.find("started again on a new server") != std::string::npos;
        });
        const std::size_t runs = c.verdict == "NOT RUN" || c.verdict.empty() ? 0 : rounds;
        EXPECT_TRUE(started_count == runs || (said_again && started_count == runs + 1))
            << started_count << " starts\n"
            << noted << result.err;
    }
    EXPECT_EQ(found.size(), shown) << result.err;
    EXPECT_TRUE(result.err.ends_with(summary)) << result.err;

    ASSERT_TRUE(std::filesystem::exists(junit)) << result.err;
    EXPECT_TRUE(isWellFormedXml(junit));
    // Interrupted and not-run checks too, as CI systems read the format.
    const auto valid = vyra_test::runProcess({XMLLINT, "--noout", "--schema", JUNIT_SCHEMA, junit});
    EXPECT_TRUE(valid.exited && valid.exit_code == 0) << valid.err;
    const auto cases = junitCases(junit);
    EXPECT_EQ(cases.size(), rounds * (f.checks.size() + f.server_ends.size()));
    for (const auto& [server, message] : f.server_ends) {
        EXPECT_EQ(std::ranges::count(
                      cases, std::pair<std::string, std::string>(server, "error:server ended")),
                  rounds)
            << server;
        EXPECT_EQ(xpath(junit, "string(//testcase[@classname='vyra_driver' and @name='" + server +
                                   "']/error/@message)"),
                  message);
    }
    for (const Case& c : f.checks) {
        SCOPED_TRACE(c.name);
        std::size_t seen = 0;
        for (const auto& [name, kind] : cases) {
            if (name != c.name) continue;
            ++seen;
            EXPECT_EQ(kind, std::ranges::count(no_fault, c.name) != 0 ? "" : c.junit);
        }
        EXPECT_EQ(seen, rounds);
    }
    const std::vector<int> left = f.processes_left == 0 ? processesLeft(tag) : processesWith(tag);
    EXPECT_EQ(left.size(), f.processes_left)
        << " processes of the run are left, the first " << (left.empty() ? 0 : left.front());
    for (const int pid : left)
        ::kill(pid, SIGKILL);
    std::filesystem::remove(junit);
    std::filesystem::remove(started);
    std::filesystem::remove(starts);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileRun, testing::ValuesIn(run_faults),
                         [](const testing::TestParamInfo<RunFault>& info) {
                             return info.param.id;
                         });

// While the interrupted run winds down (here it gives a server told to exit, which lingers in its
// exit, up to 2 s to end), a second signal ends the driver at once, by that signal: no summary,
// no JUnit report, and no process of the run left.
TEST(HostileInterrupt, ASecondSignalEndsTheDriverAtOnce) {
    constexpr auto exit_grace = 2s;  // what the driver gives a server told to exit
    const std::string junit = tempPath("hostile_second_signal.xml");
    std::filesystem::remove(junit);
    const std::string exiting = tempPath("hostile_second_signal_exiting");
    std::filesystem::remove(exiting);
    const std::string tag = "VYRA_RUN_TAG=second_signal." + std::to_string(::getpid());
    // "interrupt: waits" keeps the first server busy; the second, grown beside it, runs the
    // lingering check and is told to exit, and tells the test once it is in its exit.
    std::vector<std::string> args = hostileArgs(
        {"-j2", "--timeout=60"},
        "hostile.test.interrupt\\: waits:hostile.test.interrupt\\: lingers as the server exits",
        junit);
    args.insert(args.begin(), VYRA_DRIVER);
    const auto result =
        vyra_test::runProcess(args,
                              {.input = {},
                               .timeout = 60s,
                               .env = {tag, "VYRA_HOSTILE_STARTED=" + exiting + ".waits",
                                       "VYRA_HOSTILE_EXITING=" + exiting}},
                              {.file = exiting,
                               .signal = SIGINT,
                               .again_once_stderr_has = "lingers as the server exits...OK\n"});

    ASSERT_FALSE(result.timed_out) << result.err;
    EXPECT_FALSE(result.exited) << result.err;
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    // The first signal was seen: the running check was reported.
    EXPECT_NE(result.err.find("hostile.test.interrupt: waits...INTERRUPTED\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("hostile.test.interrupt: lingers as the server exits...OK\n"),
              std::string::npos)
        << result.err;
    // The second one ended the driver before the lingering server's time was up, with nothing
    // more reported.
    EXPECT_LT(result.after_signal, exit_grace)
        << std::chrono::duration<double>(result.after_signal).count() << " s\n"
        << result.err;
    EXPECT_EQ(result.err.find("Interrupted by"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(junit));
    const std::vector<int> left = processesLeft(tag);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the run are left, the first "
                              << (left.empty() ? 0 : left.front());
    for (const int pid : left)
        ::kill(pid, SIGKILL);
    std::filesystem::remove(junit);
    std::filesystem::remove(junit + ".last-run");
    std::filesystem::remove(exiting);
    std::filesystem::remove(exiting + ".waits");
}

}  // namespace
