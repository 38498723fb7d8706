// The driver's scheduler without processes: replies, endings and deadlines go in, commands and
// outcomes come out. Every way a server can break the protocol, the cap on what a check may
// write, timeouts and crashes.

#include "driver/scheduler_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/byte_streams.hpp"
#include "protocol/replies.hpp"

namespace {

using namespace vyra_driver;
using namespace std::chrono_literals;
using Kind = SchedulerCommand::Kind;
using Clock = SchedulerState::Clock;
using vyra_protocol::RequestKind;

ServerEnding exitedWith(int status) {
    return {.text = "exited with status " + std::to_string(status), .exit_status = status};
}

const Clock::time_point t0 = Clock::time_point{} + 1h;
constexpr auto timeout = 10s;
// The protocol before marks: one check at a time, its output the running check's (once the
// server refused the marks, see refusesMarks).
constexpr std::uint32_t unmarked = 2;
const vyra_protocol::OutputMark test_mark = [] {
    vyra_protocol::OutputMark mark{};
    for (std::size_t i = 0; i < mark.size(); ++i)
        mark[i] = static_cast<std::byte>(0xa0 + i);
    return mark;
}();
const std::string mark_text(reinterpret_cast<const char*>(test_mark.data()), test_mark.size());

std::vector<std::byte> versionReply(std::uint32_t version = vyra_protocol::protocol_version) {
    std::array<std::byte, vyra_protocol::header_size + 4> bytes{};
    vyra_protocol::storeHeader(bytes,
                               {static_cast<std::uint32_t>(vyra_protocol::ReplyKind::version), 4});
    vyra_protocol::storeU32(bytes, vyra_protocol::header_size, version);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::byte> listReply(const std::vector<std::string>& names) {
    vyra_protocol::MemorySink sink;
    EXPECT_TRUE(
        vyra_protocol::writeListReply(sink, names.size(), [&](std::size_t i) { return names[i]; }));
    return sink.data;
}

std::vector<std::byte> runReply(vyra_protocol::RunResult result,
                                std::uint32_t version = vyra_protocol::protocol_version) {
    vyra_protocol::MemorySink sink;
    EXPECT_TRUE(vyra_protocol::writeRunResult(sink, result, version));
    return sink.data;
}

std::vector<std::byte> operator+(std::vector<std::byte> a, const std::vector<std::byte>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SchedulerCommand start(std::size_t slot) {
    return {.kind = Kind::start_server, .slot = slot};
}
SchedulerCommand send(std::size_t slot, vyra_protocol::Request request) {
    return {.kind = Kind::send, .slot = slot, .request = request};
}
SchedulerCommand report(std::size_t slot, std::size_t outcome) {
    return {.kind = Kind::report, .slot = slot, .outcome = outcome};
}
SchedulerCommand endLost(std::size_t slot) {
    return {.kind = Kind::end_lost, .slot = slot};
}
SchedulerCommand retire(std::size_t slot) {
    return {.kind = Kind::retire, .slot = slot};
}
SchedulerCommand run(std::size_t slot, std::uint32_t index) {
    return send(slot, {RequestKind::run, index});
}
SchedulerCommand markRequest(std::size_t slot) {
    return send(slot, {.kind = RequestKind::mark_output, .mark = test_mark});
}

}  // namespace

namespace vyra_driver {
void PrintTo(const SchedulerCommand& c, std::ostream* out) {
    *out << "{kind " << static_cast<int>(c.kind) << ", slot " << c.slot << ", request "
         << static_cast<int>(c.request.kind) << "/" << c.request.index << ", outcome " << c.outcome
         << "}";
}
}  // namespace vyra_driver

namespace {

SchedulerCommand sessionRequest(std::size_t slot, std::uint64_t server) {
    vyra_protocol::SessionToken token{};
    for (std::size_t i = 0; i < token.size(); ++i)
        token[i] = test_mark[i] ^ static_cast<std::byte>(server >> (8 * i));
    return send(slot, {.kind = RequestKind::session, .token = token});
}

// The first server (version 2 or 3) refuses the session the driver offers: a runner of an older
// build, which ends with status 1 before it answers anything. The driver starts another one and
// never offers a session again; the cases below are about what comes after.
void refusesSessions(SchedulerState& state, Clock::time_point at, std::uint32_t version) {
    EXPECT_EQ(
        state.stdoutBytes(0, versionReply(version), false, at),
        (SchedulerCommands{sessionRequest(0, 0), markRequest(0), send(0, {RequestKind::list})}));
    EXPECT_EQ(state.stderrBytes(0, "unsupported message: 6\n", at), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, {}, true, at), SchedulerCommands{endLost(0)});
    EXPECT_EQ(state.serverEnded(0, exitedWith(1), at), SchedulerCommands{start(0)});
    EXPECT_EQ(state.serverStarted(0, at), SchedulerCommands{});
    EXPECT_FALSE(state.failed()) << state.error();
}

// The first server announces version 2 and refuses the marks the driver tries: a runner that
// knows no mark-output request. The driver starts another one and never tries marks again.
void refusesMarks(SchedulerState& state, Clock::time_point at) {
    refusesSessions(state, at, unmarked);
    EXPECT_EQ(state.stdoutBytes(0, versionReply(unmarked), false, at),
              (SchedulerCommands{markRequest(0), send(0, {RequestKind::list})}));
    EXPECT_EQ(state.stderrBytes(0, "unsupported message: 5\n", at), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, {}, true, at), SchedulerCommands{endLost(0)});
    EXPECT_EQ(state.serverEnded(0, exitedWith(1), at), SchedulerCommands{start(0)});
    EXPECT_EQ(state.serverStarted(0, at), SchedulerCommands{});
    EXPECT_FALSE(state.failed()) << state.error();
}

// One server (jobs 1) brought to where a case starts.
enum class Stage { starting, listing, running };

SchedulerState stateAt(Stage stage, std::vector<std::size_t> selected = {0, 1},
                       std::uint32_t version = unmarked) {
    SchedulerState state(1, timeout, test_mark);
    EXPECT_EQ(state.beginListing(), SchedulerCommands{start(0)});
    EXPECT_EQ(state.serverStarted(0, t0), SchedulerCommands{});
    if (version == unmarked) refusesMarks(state, t0);
    if (version == 3) refusesSessions(state, t0, 3);
    if (stage == Stage::starting) return state;
    EXPECT_EQ(state.stdoutBytes(0, versionReply(version), false, t0),
              SchedulerCommands{send(0, {RequestKind::list})});
    if (stage == Stage::listing) return state;
    EXPECT_EQ(state.stdoutBytes(0, listReply({"m.test.a", "m.test.b"}), false, t0),
              SchedulerCommands{});
    EXPECT_TRUE(state.listed());
    EXPECT_EQ(
        state.beginRun(selected, t0),
        SchedulerCommands{send(0, {RequestKind::run, static_cast<std::uint32_t>(selected[0])})});
    return state;
}

// Whether a server that ended before answering the session it was offered refused it is told by
// how its process ended, not by what it wrote: only an exit with status 1 is a refusal.
struct EndBeforeAnswer {
    const char* name;
    ServerEnding ending;
    bool refused;
};

void PrintTo(const EndBeforeAnswer& c, std::ostream* out) {
    *out << c.name;
}

class EndBeforeAnswering : public testing::TestWithParam<EndBeforeAnswer> {};

TEST_P(EndBeforeAnswering, IsARefusalOnlyByItsExitStatus) {
    const EndBeforeAnswer& c = GetParam();
    SchedulerState state(1, timeout, test_mark);
    (void)state.beginListing();
    (void)state.serverStarted(0, t0);
    (void)state.stdoutBytes(0, versionReply(3), false, t0);
    (void)state.stderrBytes(0, "unsupported message: 6\n", t0);
    EXPECT_EQ(state.stdoutBytes(0, {}, true, t0), SchedulerCommands{endLost(0)});
    const SchedulerCommands after = state.serverEnded(0, c.ending, t0);
    if (c.refused) {
        EXPECT_EQ(after, SchedulerCommands{start(0)});
        EXPECT_FALSE(state.failed());
        return;
    }
    EXPECT_EQ(after, SchedulerCommands{});
    EXPECT_EQ(state.error(), "the check server " + c.ending.text +
                                 " before it was ready; its standard error:\nunsupported "
                                 "message: 6\n");
}

INSTANTIATE_TEST_SUITE_P(
    SchedulerState, EndBeforeAnswering,
    testing::Values(EndBeforeAnswer{"exit_1", exitedWith(1), true},
                    EndBeforeAnswer{"exit_2", exitedWith(2), false},
                    EndBeforeAnswer{"signal", ServerEnding{"terminated by signal SIGSEGV"}, false},
                    EndBeforeAnswer{"the_words_alone", ServerEnding{"exited with status 1"},
                                    false}),
    [](const testing::TestParamInfo<EndBeforeAnswer>& info) { return info.param.name; });

TEST(SchedulerState, ListsThenRunsEveryCheckAndRetiresTheServer) {
    SchedulerState state = stateAt(Stage::running);
    (void)state.stderrBytes(0, "a's output\n", t0);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0, .error_count = 2}), false, t0 + 1s),
              (SchedulerCommands{report(0, 0), send(0, {RequestKind::run, 1})}));
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1, .skipped = true}), false, t0 + 3s),
              (SchedulerCommands{report(0, 1), retire(0)}));
    EXPECT_TRUE(state.finished());
    EXPECT_FALSE(state.failed());
    ASSERT_EQ(state.outcomes().size(), 2u);
    EXPECT_EQ(state.outcomes()[0].verdict, CheckEnding::passed);
    EXPECT_EQ(state.outcomes()[0].error_count, 2u);
    EXPECT_EQ(state.outcomes()[0].server_stderr, "a's output\n");
    EXPECT_EQ(state.outcomes()[0].seconds, 1.0);
    EXPECT_EQ(state.outcomes()[1].verdict, CheckEnding::skipped);
    EXPECT_EQ(state.outcomes()[1].server_stderr, "");
    EXPECT_EQ(state.outcomes()[1].seconds, 2.0);
    EXPECT_TRUE(state.waitingSlots().empty());
    // The retired server ends by itself, not with status 0 (the shell tells): something its last
    // check left ended it, which counts against the run and charges no check.
    EXPECT_TRUE(state.serverEnds().empty());
    state.retiredServerEnded(0, exitedWith(3));
    state.retiredServerEnded(1, exitedWith(4));  // no second server retired: nothing
    ASSERT_EQ(state.serverEnds().size(), 1u);
    // The third server the run started: the first two refused the session, then the marks.
    EXPECT_EQ(serverEndText(state.serverEnds()[0]),
              "Check server 3 exited with status 3 after its last check, " +
                  state.outcomes()[1].name + ", replied");
    EXPECT_EQ(state.outcomes()[1].verdict, CheckEnding::skipped);
}

TEST(SchedulerState, RepliesSplitAcrossReadsAreJoined) {
    SchedulerState state = stateAt(Stage::running, {1});
    const std::vector<std::byte> reply = runReply({.index = 1, .failed = true});
    const std::span<const std::byte> bytes = reply;
    EXPECT_EQ(state.stdoutBytes(0, bytes.first(5), false, t0), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, bytes.subspan(5), false, t0),
              (SchedulerCommands{report(0, 0), retire(0)}));
    EXPECT_EQ(state.outcomes()[0].verdict, CheckEnding::failed);
}

// A server that breaks the protocol before it is ready ends the run.
struct BeforeReady {
    const char* name;
    Stage stage;
    std::vector<std::byte> bytes;
    bool ended;
    std::string error;  // with the ending "exited with status 0"
};

void PrintTo(const BeforeReady& c, std::ostream* out) {
    *out << c.name;
}

class ProtocolViolationBeforeReady : public testing::TestWithParam<BeforeReady> {};

TEST_P(ProtocolViolationBeforeReady, EndsTheRunWithTheReason) {
    const BeforeReady& c = GetParam();
    SchedulerState state = stateAt(c.stage);
    (void)state.stderrBytes(0, "server said this\n", t0);
    const SchedulerCommands commands = state.stdoutBytes(0, c.bytes, c.ended, t0);
    if (!commands.empty()) {
        EXPECT_EQ(commands, SchedulerCommands{endLost(0)});
        EXPECT_EQ(state.serverEnded(0, exitedWith(0), t0), SchedulerCommands{});
    }
    EXPECT_TRUE(state.failed());
    EXPECT_EQ(state.error(), c.error);
    EXPECT_TRUE(state.outcomes().empty());
}

// A server of protocol 1 answers without the error name; one of protocol 2 names it. Each
// reply is read as the version its server announced.
TEST(SchedulerState, ReadsRunResultsAsTheServersVersionLaysThemOut) {
    for (const std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "protocol " << version);
        SchedulerState state = stateAt(Stage::running, {1}, version);
        const vyra_protocol::RunResult failed{
            .index = 1, .failed = true, .error = vyra_protocol::ErrorName("TestUnexpectedResult")};
        EXPECT_EQ(state.stdoutBytes(0, runReply(failed, version), false, t0),
                  (SchedulerCommands{report(0, 0), retire(0)}));
        EXPECT_EQ(state.outcomes()[0].verdict, CheckEnding::failed);
        EXPECT_EQ(state.outcomes()[0].error_name, version == 1 ? "" : "TestUnexpectedResult");
    }
    // A reply of the newer layout from a server that announced 1 breaks the protocol.
    SchedulerState state = stateAt(Stage::running, {1}, 1);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}, 2), false, t0),
              SchedulerCommands{endLost(0)});
}

const std::string before_ready_stderr =
    " before it was ready; its standard error:\nserver said this\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ProtocolViolationBeforeReady,
    testing::Values(
        BeforeReady{
            "MissingVersion", Stage::starting, listReply({"x"}), false,
            "the check server sent no version first; exited with status 0" + before_ready_stderr},
        BeforeReady{"NewerVersion", Stage::starting, versionReply(4), false,
                    "the check server speaks protocol version 4; this driver speaks 1 to 3"},
        BeforeReady{"VersionZero", Stage::starting, versionReply(0), false,
                    "the check server speaks protocol version 0; this driver speaks 1 to 3"},
        BeforeReady{"NoReplyAtAll",
                    Stage::starting,
                    {},
                    true,
                    "the check server exited with status 0" + before_ready_stderr},
        BeforeReady{"WrongReplyToList", Stage::listing, runReply({.index = 0}), false,
                    "the check server sent another reply than the list; exited with status 0" +
                        before_ready_stderr},
        BeforeReady{"UnrequestedReplyAfterTheList", Stage::listing,
                    listReply({"x"}) + runReply({.index = 0}), false,
                    "the check server sent a reply nobody asked for; exited with status 0" +
                        before_ready_stderr},
        BeforeReady{
            "MalformedReply", Stage::listing, std::vector<std::byte>(16, std::byte{0x7f}), false,
            "the check server sent a malformed reply; exited with status 0" + before_ready_stderr}),
    [](const testing::TestParamInfo<BeforeReady>& info) { return info.param.name; });

// A server that breaks the protocol while it runs a check takes that check down with it; a new
// server runs the checks that are left.
struct WhileRunning {
    const char* name;
    std::vector<std::byte> bytes;
    bool ended;
    std::string ending;  // of the check's outcome, with the server's "terminated by signal SIGSEGV"
};

void PrintTo(const WhileRunning& c, std::ostream* out) {
    *out << c.name;
}

class ProtocolViolationWhileRunning : public testing::TestWithParam<WhileRunning> {};

TEST_P(ProtocolViolationWhileRunning, CrashesTheCheckAndReplacesTheServer) {
    const WhileRunning& c = GetParam();
    SchedulerState state = stateAt(Stage::running);
    (void)state.stderrBytes(0, "check 0 wrote this\n", t0);
    EXPECT_EQ(state.stdoutBytes(0, c.bytes, c.ended, t0), SchedulerCommands{endLost(0)});
    EXPECT_TRUE(state.waitingSlots().empty());
    // Bytes still on their way from the lost server are nobody's.
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0), SchedulerCommands{});
    (void)state.stderrBytes(0, "and this while it died\n", t0);
    EXPECT_EQ(state.serverEnded(0, ServerEnding{"terminated by signal SIGSEGV"}, t0 + 2s),
              (SchedulerCommands{report(0, 0), start(0)}));
    EXPECT_FALSE(state.failed());
    const CheckReport& lost = state.outcomes()[0];
    EXPECT_EQ(lost.verdict, CheckEnding::crashed);
    EXPECT_EQ(lost.ending, c.ending);
    EXPECT_EQ(lost.server_stderr, "check 0 wrote this\nand this while it died\n");

    // The new server gets the remaining check.
    EXPECT_EQ(state.serverStarted(0, t0 + 2s), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, versionReply(unmarked), false, t0 + 2s),
              SchedulerCommands{send(0, {RequestKind::run, 1})});
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}), false, t0 + 3s),
              (SchedulerCommands{report(0, 1), retire(0)}));
    EXPECT_TRUE(state.finished());
    EXPECT_EQ(state.outcomes()[1].verdict, CheckEnding::passed);
    EXPECT_EQ(state.outcomes()[1].server_stderr, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtocolViolationWhileRunning,
    testing::Values(
        WhileRunning{"Crash", {}, true, "terminated by signal SIGSEGV"},
        WhileRunning{"ReplyForAnotherCheck", runReply({.index = 1}), false,
                     "answered another request than the run request; terminated by signal "
                     "SIGSEGV"},
        WhileRunning{"ListInsteadOfRunResult", listReply({"x"}), false,
                     "answered another request than the run request; terminated by signal "
                     "SIGSEGV"},
        WhileRunning{"SecondVersion", versionReply(unmarked), false,
                     "answered another request than the run request; terminated by signal "
                     "SIGSEGV"},
        WhileRunning{"MalformedReply", std::vector<std::byte>(24, std::byte{0xff}), false,
                     "sent a malformed reply; terminated by signal SIGSEGV"}),
    [](const testing::TestParamInfo<WhileRunning>& info) { return info.param.name; });

// --fail-fast and an interrupt: the running check finishes, nothing else starts, and the
// checks never started are reported as not run with the reason.
TEST(SchedulerState, StoppedStartingChecksTheRestAreNotRunAndTheServerRetires) {
    SchedulerState state = stateAt(Stage::running, {0, 1, 0});
    EXPECT_EQ(state.stopStartingChecks("stopped here"),
              (SchedulerCommands{report(0, 1), report(0, 2)}));
    EXPECT_EQ(state.outcomes()[1].verdict, CheckEnding::not_run);
    EXPECT_EQ(state.outcomes()[1].ending, "stopped here");
    EXPECT_FALSE(state.finished());
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0, .failed = true}), false, t0 + 1s),
              (SchedulerCommands{report(0, 0), retire(0)}));
    EXPECT_TRUE(state.finished());
    EXPECT_EQ(state.outcomes()[0].verdict, CheckEnding::failed);
    // A second stop changes nothing.
    EXPECT_EQ(state.stopStartingChecks(), SchedulerCommands{});
    EXPECT_EQ(state.outcomes()[2].ending, "stopped here");
}

// A crash after the stop: what was queued behind the crashed check does not start either.
TEST(SchedulerState, AfterTheStopACrashStartsNoNewServer) {
    SchedulerState state = stateAt(Stage::running, {0, 1});
    EXPECT_EQ(state.stopStartingChecks(), (SchedulerCommands{report(0, 1)}));
    EXPECT_EQ(state.stdoutBytes(0, {}, true, t0), SchedulerCommands{endLost(0)});
    EXPECT_EQ(state.serverEnded(0, ServerEnding{"terminated by signal SIGSEGV"}, t0 + 1s),
              SchedulerCommands{report(0, 0)});
    EXPECT_TRUE(state.finished());
    EXPECT_EQ(state.outcomes()[0].verdict, CheckEnding::crashed);
}

TEST(SchedulerState, ACheckThatRunsOutOfTimeIsKilledAndTheNextGoesOn) {
    SchedulerState state = stateAt(Stage::running);
    EXPECT_EQ(state.nearestDeadline(), t0 + timeout);
    EXPECT_EQ(state.deadlinesPassed(t0 + timeout - 1ms), SchedulerCommands{});
    EXPECT_EQ(state.deadlinesPassed(t0 + timeout),
              (SchedulerCommands{{.kind = Kind::end_timed_out, .slot = 0}}));
    (void)state.stderrBytes(0, "still busy\n", t0);
    EXPECT_EQ(state.serverEnded(0, ServerEnding{"terminated by signal SIGKILL"}, t0 + timeout),
              (SchedulerCommands{report(0, 0), start(0)}));
    const CheckReport& o = state.outcomes()[0];
    EXPECT_EQ(o.verdict, CheckEnding::timed_out);
    EXPECT_EQ(o.ending, "was killed after the time limit");
    EXPECT_EQ(o.server_stderr, "still busy\n");
    EXPECT_FALSE(state.failed());
}

TEST(SchedulerState, AServerThatNeverAnswersEndsTheRun) {
    for (const Stage stage : {Stage::starting, Stage::listing}) {
        SchedulerState state = stateAt(stage);
        EXPECT_EQ(state.deadlinesPassed(t0 + timeout), SchedulerCommands{});
        EXPECT_EQ(state.error(), "the check server did not answer within the time limit");
    }
}

// A second server that does not come up in its start-up time is ended; the run goes on in the
// first one, and nobody is charged for it.
TEST(SchedulerState, AServerThatDoesNotStartInTimeIsEndedWhileTheOthersGoOn) {
    constexpr auto limit = 20s;
    SchedulerState state(2, limit, test_mark);
    (void)state.beginListing();
    (void)state.serverStarted(0, t0);
    refusesMarks(state, t0);
    (void)state.stdoutBytes(0, versionReply(unmarked), false, t0 + 10ms);
    (void)state.stdoutBytes(0, listReply({"a", "b", "c"}), false, t0 + 10ms);
    EXPECT_EQ(state.beginRun({0, 1, 2}, t0 + 10ms), SchedulerCommands{run(0, 0)});
    EXPECT_EQ(state.deadlinesPassed(t0 + 30ms), SchedulerCommands{start(1)});
    (void)state.serverStarted(1, t0 + 30ms);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 15s),
              (SchedulerCommands{report(0, 0), run(0, 1)}));
    EXPECT_EQ(state.nearestDeadline(), t0 + 30ms + limit);
    EXPECT_EQ(state.deadlinesPassed(t0 + 30ms + limit),
              (SchedulerCommands{{.kind = Kind::end_timed_out, .slot = 1}}));
    EXPECT_EQ(state.serverEnded(1, ServerEnding{"was killed"}, t0 + 30ms + limit),
              SchedulerCommands{});
    EXPECT_FALSE(state.failed()) << state.error();
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}), false, t0 + 21s),
              (SchedulerCommands{report(0, 1), run(0, 2)}));
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 2}), false, t0 + 22s),
              (SchedulerCommands{report(0, 2), retire(0)}));
    EXPECT_TRUE(state.finished());
    for (const CheckReport& o : state.outcomes())
        EXPECT_EQ(o.verdict, CheckEnding::passed);
}

TEST(SchedulerState, KeepsTheFirstMegabyteOfAChecksOutputAndSaysItWasCut) {
    SchedulerState state = stateAt(Stage::running, {0});
    (void)state.stderrBytes(0, std::string(stderr_cap - 10, 'a'), t0);
    (void)state.stderrBytes(0, std::string(20, 'b'), t0);
    (void)state.stderrBytes(0, std::string(1u << 20, 'c'), t0);  // no second note
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0),
              (SchedulerCommands{report(0, 0), retire(0)}));
    EXPECT_EQ(
        state.outcomes()[0].server_stderr,
        std::string(stderr_cap - 10, 'a') + std::string(10, 'b') + std::string(stderr_cut_note));
}

// With several jobs the listing server starts the work alone; another server starts only when
// a check has run for twice what the first server took to start (the new one's start and end),
// and only for checks that wait.
TEST(SchedulerState, AnotherServerStartsOnlyWhenACheckRunsLongerThanAServerCosts) {
    SchedulerState state(4, timeout, test_mark);
    EXPECT_EQ(state.beginListing(), SchedulerCommands{start(0)});
    (void)state.serverStarted(0, t0);
    refusesMarks(state, t0);
    (void)state.stdoutBytes(0, versionReply(unmarked), false, t0 + 10ms);  // 10 ms to start
    (void)state.stdoutBytes(0, listReply({"a", "b", "c"}), false, t0 + 10ms);
    EXPECT_EQ(state.beginRun({0, 1, 2}, t0 + 10ms),
              SchedulerCommands{send(0, {RequestKind::run, 0})});
    // A quick check: nobody else is needed.
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 30ms),
              (SchedulerCommands{report(0, 0), send(0, {RequestKind::run, 1})}));
    EXPECT_EQ(state.nearestDeadline(), t0 + 50ms);
    EXPECT_EQ(state.deadlinesPassed(t0 + 49ms), SchedulerCommands{});
    // Check 1 has run for 20 ms while check 2 waits: one more server, not three.
    EXPECT_EQ(state.deadlinesPassed(t0 + 50ms), SchedulerCommands{start(1)});
    (void)state.serverStarted(1, t0 + 50ms);
    EXPECT_EQ(state.deadlinesPassed(t0 + 90ms), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(1, versionReply(unmarked), false, t0 + 95ms),
              SchedulerCommands{send(1, {RequestKind::run, 2})});
    EXPECT_EQ(state.waitingSlots(), (std::vector<std::size_t>{0, 1}));
    // Nothing waits any more: no server to add however long the checks run.
    EXPECT_EQ(state.deadlinesPassed(t0 + 5s), SchedulerCommands{});
}

// A server that marks its checks' output (protocol 3) gets several run requests at once. Its
// replies come in order; a check is reported once it has its reply and its whole output, which
// ends at its mark, however the reads cut replies, output and marks.
SchedulerState markedAt(std::size_t checks) {
    SchedulerState state(1, timeout, test_mark);
    (void)state.beginListing();
    (void)state.serverStarted(0, t0);
    refusesSessions(state, t0, 3);
    EXPECT_EQ(state.stdoutBytes(0, versionReply(3), false, t0),
              (SchedulerCommands{markRequest(0), send(0, {RequestKind::list})}));
    std::vector<std::string> names;
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < checks; ++i) {
        names.push_back("m.test." + std::to_string(i));
        selected.push_back(i);
    }
    (void)state.stdoutBytes(0, listReply(names), false, t0);
    // Until a check was timed, one at a time.
    EXPECT_EQ(state.beginRun(selected, t0), SchedulerCommands{run(0, 0)});
    EXPECT_EQ(state.stderrBytes(0, "zero\n" + mark_text, t0), SchedulerCommands{});
    return state;
}

TEST(SchedulerState, AMarkingServerGetsSeveralChecksAndTheirOutputSplitsAtTheMarks) {
    SchedulerState state = markedAt(5);
    // A quick first check: the other four go at once (the budget would allow more).
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 10us),
              (SchedulerCommands{report(0, 0), run(0, 1), run(0, 2), run(0, 3), run(0, 4)}));
    // Output that begins like the mark but is not one stays output; a mark cut between reads
    // still ends the output. A check's output and mark come before its reply (the shell hands
    // over standard error before the standard output it read with it).
    const std::string almost = mark_text.substr(0, 5) + "x";
    EXPECT_EQ(state.stderrBytes(0, "one\n" + almost + mark_text + "two\n" + mark_text.substr(0, 7),
                                t0 + 21us),
              SchedulerCommands{});
    EXPECT_EQ(state.stderrBytes(0, mark_text.substr(7) + "three", t0 + 22us), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}) + runReply({.index = 2, .failed = true}),
                                false, t0 + 30us),
              (SchedulerCommands{report(0, 1), report(0, 2)}));
    EXPECT_EQ(state.runningNames(), std::vector<std::string>{"m.test.3"});
    // A mark before its reply: the check waits for the reply.
    EXPECT_EQ(state.stderrBytes(0, "\n" + mark_text + mark_text, t0 + 33us), SchedulerCommands{});
    EXPECT_EQ(
        state.stdoutBytes(0, runReply({.index = 3}) + runReply({.index = 4}), false, t0 + 40us),
        (SchedulerCommands{report(0, 3), report(0, 4), retire(0)}));
    EXPECT_TRUE(state.finished());
    const std::vector<std::string> outputs = {"zero\n", "one\n" + almost, "two\n", "three\n", ""};
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(state.outcomes()[i].server_stderr, outputs[i]) << i;
    EXPECT_EQ(state.outcomes()[2].verdict, CheckEnding::failed);
    // Each check's time runs from the reply before it.
    EXPECT_EQ(state.outcomes()[1].seconds, 20e-6);
    EXPECT_EQ(state.outcomes()[2].seconds, 0.0);
}

// The server writes a check's mark before its reply: a reply that comes without it follows a
// check that silenced the server's own standard error. That check is charged at once, not after
// the time limit. The server went on unseen after that reply, so every check queued behind it
// may have begun (the driver may read late, busy with another server), and their second starts
// say so.
TEST(SchedulerState, AReplyWithoutItsMarkChargesTheCheckThatSilencedTheMarks) {
    SchedulerState state = markedAt(5);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 10us),
              (SchedulerCommands{report(0, 0), run(0, 1), run(0, 2), run(0, 3), run(0, 4)}));
    EXPECT_EQ(state.stderrBytes(0, "one\n", t0 + 1s), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}), false, t0 + 1s),
              SchedulerCommands{endLost(0)});
    EXPECT_EQ(state.serverEnded(0, ServerEnding{"terminated by signal SIGKILL"}, t0 + 1s),
              (SchedulerCommands{report(0, 1), start(0)}));
    const CheckReport& silencer = state.outcomes()[1];
    EXPECT_EQ(silencer.verdict, CheckEnding::crashed);
    EXPECT_EQ(silencer.ending,
              "sent a reply without its mark; a check silenced the server's standard error; "
              "terminated by signal SIGKILL");
    EXPECT_EQ(silencer.server_stderr, "one\n");
    for (const std::size_t queued : {2, 3, 4}) {
        EXPECT_EQ(state.outcomes()[queued].note,
                  "started again on a new server: the one that had it was ended after m.test.1 "
                  "(sent a reply without its mark; a check silenced the server's standard error)");
        EXPECT_EQ(state.outcomes()[queued].verdict, CheckEnding::not_run);
    }
}

// Interrupted, the run starts nothing more: the running check is reported as interrupted, the
// ones queued behind it and the ones never sent as not run, and no server takes their place.
TEST(SchedulerState, AnInterruptedRunEndsItsServersAndStartsNothingMore) {
    SchedulerState state = markedAt(8);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 500us),
              (SchedulerCommands{report(0, 0), run(0, 1), run(0, 2), run(0, 3)}));
    const SchedulerCommands ending = state.interrupt("interrupted by SIGTERM");
    EXPECT_EQ(ending.size(), 5u);  // the four never sent, then the server's end
    EXPECT_EQ(ending.back(), (SchedulerCommand{.kind = Kind::end_timed_out, .slot = 0}));
    const SchedulerCommands reports = state.serverEnded(0, ServerEnding{"was killed"}, t0 + 1s);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_TRUE(std::ranges::all_of(
        reports, [](const SchedulerCommand& c) { return c.kind == Kind::report; }));
    EXPECT_TRUE(state.finished());
    EXPECT_EQ(state.outcomes()[1].verdict, CheckEnding::interrupted);
    EXPECT_EQ(state.outcomes()[1].ending, "interrupted by SIGTERM");
    for (std::size_t i = 2; i < 8; ++i) {
        EXPECT_EQ(state.outcomes()[i].verdict, CheckEnding::not_run) << i;
        EXPECT_EQ(state.outcomes()[i].ending, "the run was interrupted by SIGTERM") << i;
    }
    EXPECT_EQ(state.deadlinesPassed(t0 + 10s), SchedulerCommands{});
}

// At the mean check time seen so far a server queues about a millisecond of work behind the
// check it runs (a queued check cannot move to another server), and never more than 64.
TEST(SchedulerState, AMarkingServerQueuesWhatTheBudgetAllows) {
    struct Case {
        Clock::duration first;
        std::uint32_t queued;
    };
    for (const Case& c : {Case{5ms, 0}, Case{400us, 2}, Case{1us, 63}}) {
        const auto [first, queued] = c;
        SchedulerState state = markedAt(100);
        SchedulerCommands expected{report(0, 0)};
        for (std::uint32_t i = 1; i <= queued + 1; ++i)
            expected.push_back(run(0, i));
        EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + first), expected)
            << queued;
    }
}

// The check a server was running when it crashed, broke the protocol or ran out of time is the
// first without a reply; it keeps all the output since the mark before it. The checks queued
// behind it never ran: a new server runs them, each once, in their order.
struct QueuedLoss {
    const char* name;
    std::string output;          // what the running check wrote before the end
    std::vector<std::byte> out;  // what came on standard output at the end
    bool ended;
    bool times_out;
    std::string late;  // what the dying server still wrote on standard error
    CheckEnding verdict;
    std::string ending;
    std::string kept;  // the running check's output
};

void PrintTo(const QueuedLoss& c, std::ostream* out) {
    *out << c.name;
}

class LossWithQueuedChecks : public testing::TestWithParam<QueuedLoss> {};

TEST_P(LossWithQueuedChecks, ChargesTheRunningCheckAndRunsTheQueuedOnesOnANewServer) {
    const QueuedLoss& c = GetParam();
    SchedulerState state = markedAt(5);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 10us),
              (SchedulerCommands{report(0, 0), run(0, 1), run(0, 2), run(0, 3), run(0, 4)}));
    // Check 1 answers; check 2 runs from then on, checks 3 and 4 wait in the server.
    (void)state.stderrBytes(0, "one\n" + mark_text, t0 + 1s);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 1}), false, t0 + 1s),
              SchedulerCommands{report(0, 1)});
    EXPECT_EQ(state.nearestDeadline(), t0 + 1s + timeout);
    (void)state.stderrBytes(0, c.output, t0 + 2s);
    if (c.times_out) {
        EXPECT_EQ(state.deadlinesPassed(t0 + 1s + timeout - 1ms), SchedulerCommands{});
        EXPECT_EQ(state.deadlinesPassed(t0 + 1s + timeout),
                  (SchedulerCommands{{.kind = Kind::end_timed_out, .slot = 0}}));
    } else {
        EXPECT_EQ(state.stdoutBytes(0, c.out, c.ended, t0 + 3s), SchedulerCommands{endLost(0)});
    }
    EXPECT_EQ(state.stderrBytes(0, c.late, t0 + 3s), SchedulerCommands{});
    EXPECT_EQ(state.serverEnded(0, ServerEnding{"terminated by signal SIGSEGV"}, t0 + 1s + timeout),
              (SchedulerCommands{report(0, 2), start(0)}));
    const CheckReport& lost = state.outcomes()[2];
    EXPECT_EQ(lost.verdict, c.verdict);
    EXPECT_EQ(lost.ending, c.ending);
    EXPECT_EQ(lost.server_stderr, c.kept);

    // The new server: its first check alone, until it is timed.
    EXPECT_EQ(state.serverStarted(0, t0 + 20s), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, versionReply(3), false, t0 + 20s),
              (SchedulerCommands{markRequest(0), run(0, 3)}));
    (void)state.stderrBytes(0, "three\n" + mark_text, t0 + 20s);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 3}), false, t0 + 20s),
              (SchedulerCommands{report(0, 3), run(0, 4)}));
    (void)state.stderrBytes(0, mark_text, t0 + 20s);
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 4}), false, t0 + 20s),
              (SchedulerCommands{report(0, 4), retire(0)}));
    EXPECT_TRUE(state.finished());
    EXPECT_EQ(state.finishedCount(), 5u);
    EXPECT_EQ(state.outcomes()[1].server_stderr, "one\n");
    EXPECT_EQ(state.outcomes()[3].verdict, CheckEnding::passed);
    EXPECT_EQ(state.outcomes()[3].server_stderr, "three\n");
    EXPECT_FALSE(state.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LossWithQueuedChecks,
    testing::Values(
        QueuedLoss{"Crash",
                   "two\n",
                   {},
                   true,
                   false,
                   "segfault report\n",
                   CheckEnding::crashed,
                   "terminated by signal SIGSEGV",
                   "two\nsegfault report\n"},
        // It wrote its mark, then died before its reply: still the running check.
        QueuedLoss{"CrashAfterItsMark",
                   "two\n" + mark_text,
                   {},
                   true,
                   false,
                   "panic\n",
                   CheckEnding::crashed,
                   "terminated by signal SIGSEGV",
                   "two\npanic\n"},
        QueuedLoss{"ReplyForAQueuedCheck", "two\n", runReply({.index = 3}), false, false, "",
                   CheckEnding::crashed,
                   "answered another request than the run request; terminated by signal SIGSEGV",
                   "two\n"},
        QueuedLoss{"MalformedReply", "two\n", std::vector<std::byte>(24, std::byte{0xff}), false,
                   false, "", CheckEnding::crashed,
                   "sent a malformed reply; terminated by signal SIGSEGV", "two\n"},
        // The limit runs from check 1's reply, when check 2 started, not from its sending.
        QueuedLoss{"Timeout",
                   "two\n" + mark_text.substr(0, 3),
                   {},
                   false,
                   true,
                   "still\n",
                   CheckEnding::timed_out,
                   "was killed after the time limit",
                   "two\n" + mark_text.substr(0, 3) + "still\n"}),
    [](const testing::TestParamInfo<QueuedLoss>& info) { return info.param.name; });

// In a session every reply starts with the server's token, and a check's start is told.
std::vector<std::byte> framed(std::uint64_t server, const std::vector<std::byte>& reply) {
    std::vector<std::byte> bytes;
    for (std::size_t i = 0; i < vyra_protocol::SessionToken{}.size(); ++i)
        bytes.push_back(test_mark[i] ^ static_cast<std::byte>(server >> (8 * i)));
    return bytes + reply;
}

std::vector<std::byte> startedReply(std::uint32_t index) {
    vyra_protocol::MemorySink sink;
    EXPECT_TRUE(vyra_protocol::writeStarted(sink, index));
    return framed(0, sink.data);
}

// A session's server ends after check 1's reply, before it tells that it began check 2, which
// was sent: as a runner ends on a request it got only in part, check 1 read it and is charged;
// any other end came between the two checks, and charges nobody.
struct EndAfterAReply {
    const char* name;
    ServerEnding ending;
    CheckEnding first;       // check 1's verdict
    std::string first_ends;  // and how it ended, when it crashed
    std::string second_note;
};

void PrintTo(const EndAfterAReply& c, std::ostream* out) {
    *out << c.name;
}

class SessionEndsAfterAReply : public testing::TestWithParam<EndAfterAReply> {};

TEST_P(SessionEndsAfterAReply, ChargesTheCheckThatRepliedOnlyForATornRequest) {
    const EndAfterAReply& c = GetParam();
    SchedulerState state(1, timeout, test_mark);
    EXPECT_EQ(state.beginListing(), SchedulerCommands{start(0)});
    EXPECT_EQ(state.serverStarted(0, t0), SchedulerCommands{});
    EXPECT_EQ(
        state.stdoutBytes(0, versionReply(3), false, t0),
        (SchedulerCommands{sessionRequest(0, 0), markRequest(0), send(0, {RequestKind::list})}));
    EXPECT_EQ(state.stdoutBytes(0, framed(0, listReply({"s.0", "s.1", "s.2"})), false, t0),
              SchedulerCommands{});
    EXPECT_EQ(state.beginRun({0, 1, 2}, t0), SchedulerCommands{run(0, 0)});
    (void)state.stderrBytes(0, mark_text, t0 + 1ms);
    EXPECT_EQ(
        state.stdoutBytes(0, startedReply(0) + framed(0, runReply({.index = 0})), false, t0 + 1ms),
        (SchedulerCommands{report(0, 0), run(0, 1), run(0, 2)}));
    // Check 1 runs and replies while checks 2 and 3 wait in the server; it waits to be reported
    // until the server begins check 2.
    (void)state.stderrBytes(0, "one\n" + mark_text, t0 + 2ms);
    EXPECT_EQ(
        state.stdoutBytes(0, startedReply(1) + framed(0, runReply({.index = 1})), false, t0 + 2ms),
        SchedulerCommands{});
    EXPECT_EQ(state.stderrBytes(0, "after\n", t0 + 3ms), SchedulerCommands{});
    EXPECT_EQ(state.stdoutBytes(0, {}, true, t0 + 3ms), SchedulerCommands{endLost(0)});
    EXPECT_EQ(state.serverEnded(0, c.ending, t0 + 3ms),
              (SchedulerCommands{report(0, 1), start(0)}));
    const CheckReport& first = state.outcomes()[1];
    EXPECT_EQ(first.verdict, c.first);
    EXPECT_EQ(first.ending, c.first_ends);
    EXPECT_EQ(first.server_stderr, c.first == CheckEnding::passed ? "one\n" : "one\nafter\n");
    EXPECT_EQ(state.outcomes()[2].note, c.second_note);
    EXPECT_EQ(state.outcomes()[2].verdict, CheckEnding::not_run);
    // An end between the checks charges nobody, and counts against the run on its own.
    if (c.first == CheckEnding::passed) {
        ASSERT_EQ(state.serverEnds().size(), 1u);
        EXPECT_EQ(serverEndText(state.serverEnds()[0]),
                  "Check server 1 " + c.ending.text + " between checks, after s.1 replied");
    } else {
        EXPECT_TRUE(state.serverEnds().empty());
    }
    EXPECT_FALSE(state.finished());
    EXPECT_FALSE(state.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionEndsAfterAReply,
    testing::Values(
        EndAfterAReply{"Crash",
                       {.text = "terminated by signal SIGSEGV", .signal = SIGSEGV},
                       CheckEnding::passed,
                       "",
                       "the server that had it ended after the reply of s.1, before it began this "
                       "check (terminated by signal SIGSEGV); it ran on a new server; the server "
                       "wrote after that reply:\nafter\n"},
        EndAfterAReply{"ExitedWithStatus0",
                       {.text = "exited with status 0", .exit_status = 0},
                       CheckEnding::passed,
                       "",
                       "the server that had it ended after the reply of s.1, before it began this "
                       "check (exited with status 0); it ran on a new server; the server wrote "
                       "after that reply:\nafter\n"},
        EndAfterAReply{"UnknownRequestKind", exitedWith(1), CheckEnding::crashed,
                       "did not get every request sent; a check read the protocol's requests; "
                       "exited with status 1",
                       ""},
        EndAfterAReply{"FatalStop",
                       {.text = "terminated by signal SIGABRT", .signal = SIGABRT},
                       CheckEnding::crashed,
                       "did not get every request sent; a check read the protocol's requests; "
                       "terminated by signal SIGABRT",
                       ""}),
    [](const testing::TestParamInfo<EndAfterAReply>& info) { return info.param.name; });

// Checks that wait but take less together, at the mean so far, than a server costs: however long
// the running one takes, no second server.
TEST(SchedulerState, NoServerStartsForLessWorkThanItCosts) {
    SchedulerState state(2, timeout, test_mark);
    (void)state.beginListing();
    (void)state.serverStarted(0, t0);
    refusesMarks(state, t0);
    (void)state.stdoutBytes(0, versionReply(unmarked), false, t0 + 10ms);  // 20 ms to pay off
    std::vector<std::string> names(12, "m.test.quick");
    (void)state.stdoutBytes(0, listReply(names), false, t0 + 10ms);
    std::vector<std::size_t> all(12);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    EXPECT_EQ(state.beginRun(all, t0 + 10ms), SchedulerCommands{run(0, 0)});
    // 1 ms a check: the 10 waiting behind check 1 are 10 ms of work.
    EXPECT_EQ(state.stdoutBytes(0, runReply({.index = 0}), false, t0 + 11ms),
              (SchedulerCommands{report(0, 0), run(0, 1)}));
    EXPECT_EQ(state.nearestDeadline(), t0 + 11ms + timeout);
    EXPECT_EQ(state.deadlinesPassed(t0 + 5s), SchedulerCommands{});
}

TEST(SchedulerState, NobodyLeftToRunTheChecksEndsTheRun) {
    SchedulerState state = stateAt(Stage::running);
    state.noServerLeft();
    EXPECT_EQ(state.error(), "no check server is left to run the remaining checks");
}

}  // namespace
