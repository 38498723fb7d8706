// Drives the real server loop (inside the fake server) through whole sessions over pipes, with
// a client written from the protocol page.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "doc_client.hpp"
#include "session_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace doc_client;
using namespace session_steps;
using namespace std::chrono_literals;

vyra_test::ProcessResult serve(const std::string& input) {
    return session_steps::serve(FAKE_SERVER, input);
}

TEST(ServerSession, AnnouncesListsAndRunsUntilExit) {
    // Seven replies answer this input: the version, which no request asks for, then the list and
    // five runs. The exit request gets none.
    const auto result = serve(listRequest() + runRequest(0) + runRequest(1) + runRequest(2) +
                              runRequest(3) + runRequest(4) + exitRequest());
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);

    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 7u);

    expectVersionReply((*replies)[0], this_toolchain);

    EXPECT_EQ((*replies)[1].kind, 0x82u);
    const auto listed = list((*replies)[1]);
    // The list names ten checks though only 0 to 4 run here. The name at index 8 shows that markup
    // characters, quotes and non-ASCII text come through the list reply unchanged.
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[0].name, "fake.test.passes");
    EXPECT_EQ(listed[8].name, "fake.test.XML <&>\"' and π₁ → Π_Λ");
    EXPECT_EQ(listed[9].name, "fake.test.writes raw bytes");
    for (const auto& entry : listed)
        EXPECT_EQ(entry.expected_panic, "");

    // Each row starts with the index the reply must echo. The 2 that ends the row of check 4
    // agrees with its two [fake] error lines on standard error below.
    const Outcome expected[] = {
        {0, false, false, false, 0, ""}, {1, true, false, false, 0, "TestUnexpectedResult"},
        {2, false, true, false, 0, ""},  {3, false, false, true, 1},
        {4, false, false, false, 2},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        // Run i is answered by reply 2 + i, behind the version and the list: run 0 by reply 2, run
        // 4 by reply 6.
        expectRunReply((*replies)[2 + i], expected[i]);
    }
    // Only what the checks themselves wrote: server mode reports nothing on its own.
    EXPECT_EQ(result.err,
              "expected 1, found 2\n"
              "[gpa] (err): memory address 0x1000 leaked (16 bytes):\n"
              "[fake] (err): first\n[fake] (err): second\n");
}

// Asked for marks, the server ends every check's output with the mark, a check that wrote
// nothing included, and writes it before the check's reply.
TEST(ServerSession, MarksTheEndOfEachChecksOutputWhenAsked) {
    const std::string mark = "<<mark:0123456>>";
    ASSERT_EQ(mark.size(), 16u);
    // The first run comes before the mark request and so leaves no mark. After it, check 1 gives
    // its line and a mark, check 0 a bare mark, check 4 two lines and a mark, and check 5 crashes
    // before a mark can follow.
    const auto result = serve(runRequest(0) + markOutputRequest(mark) + runRequest(1) +
                              runRequest(0) + runRequest(4) + runRequest(5) + exitRequest());
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, SIGSEGV);
    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 5u);  // the mark-output request has no reply
    EXPECT_EQ(result.err, "expected 1, found 2\n" + mark + mark +
                              "[fake] (err): first\n[fake] (err): second\n" + mark +
                              "about to crash\n");
}

// A runner of protocol 2 knows no mark-output request, and says so as of any unknown kind.
TEST(ServerSession, AnOlderServerRefusesTheMarkOutputRequest) {
    // The refusal ends the server, so the run request queued behind it is never reached.
    const auto result =
        vyra_test::runProcess({FAKE_SERVER, "--listen=-", "--protocol=2"},
                              {.input = markOutputRequest("0123456789abcdef") + runRequest(0),
                               .timeout = 20s,
                               .env = {}});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "unsupported message: 5\n");
}

TEST(ServerSession, ACheckThatCrashesEndsTheServerAfterTheVersion) {
    // The reply to run 0 has to leave the process before check 5 faults: bytes still held in a
    // user-space buffer would be lost with the SIGSEGV, and only the version would be counted.
    const auto result = serve(runRequest(0) + runRequest(5) + exitRequest());
    ASSERT_FALSE(result.timed_out);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGSEGV);
    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 2u);  // version and the run result of check 0
    EXPECT_EQ(result.err, "about to crash\n");
}

// Every bad input of the protocol page, with the outcome the page promises.
class ServerBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(ServerBadInput, EndsAsDocumented) {
    // The empty last argument means that the fake server's panic line must be the end of standard
    // error, with no stack trace after it.
    expectEndsAsDocumented(serve(GetParam().input), GetParam(), "");
}

// A header is eight bytes, kind then body length, low byte first, so ef be ad de reads as
// deadbeef. Its huge length must not matter, since the kind is refused first. Literals with zero
// bytes need the explicit length, or the string would stop at the first zero. A run body is four
// bytes: cutting a run request at 10 leaves two of them, cutting at 8 leaves none.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerBadInput,
    testing::Values(
        BadInput{"EmptyInput", "", 0, "", 0},
        BadInput{"EndBetweenMessages", listRequest(), 0, "", 1},
        BadInput{"NothingReadAfterExit", exitRequest() + "\x7f garbage", 0, "", 0},
        BadInput{"UnknownKind", message(0x2a), 1, "unsupported message: 2a\n", 0},
        BadInput{"ReplyKindAsRequest", listRequest() + message(0x81, "xxxx"), 1,
                 "unsupported message: 81\n", 1},
        BadInput{"UnknownKindHugeLength", std::string("\xef\xbe\xad\xde\xff\xff\xff\xff", 8), 1,
                 "unsupported message: deadbeef\n", 0},
        BadInput{"TruncatedHeader", std::string("\x02\x00\x00", 3), -1, runner_failure, 0},
        BadInput{"TruncatedHeaderAfterRequest",
                 listRequest() + std::string("\x03\x00\x00\x00\x04", 5), -1, runner_failure, 1},
        BadInput{"TruncatedBody", runRequest(0).substr(0, 10), -1, runner_failure, 0},
        BadInput{"HeaderWithoutBody", runRequest(0).substr(0, 8), -1, runner_failure, 0},
        BadInput{"OversizedRunBody", message(0x03, std::string(5, '\0')), -1, runner_failure, 0},
        BadInput{"LengthBeyondAnyLimit",
                 std::string("\x03\x00\x00\x00\xff\xff\xff\xff", 8) + std::string(64, 'x'), -1,
                 runner_failure, 0},
        BadInput{"ExitWithBody", message(0x01, "x"), -1, runner_failure, 0},
        BadInput{"ShortRunBody", message(0x03, "ab"), -1, runner_failure, 0},
        BadInput{"IndexJustPastTheEnd", runRequest(10), -1, "index out of bounds: index 10, len 10",
                 0},
        BadInput{"LargestIndex", runRequest(0xffffffffu), -1,
                 "index out of bounds: index 4294967295, len 10", 0},
        BadInput{"StartFuzzing", listRequest() + startFuzzingRequest(), -1,
                 "fuzzing is not supported by this test runner", 1}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
