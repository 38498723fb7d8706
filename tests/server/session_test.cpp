// Drives the real server loop (inside the fake server) through whole sessions over pipes, with
// a client written from the protocol page.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "doc_client.hpp"
#include "subprocess.hpp"

namespace {

using namespace doc_client;
using namespace std::chrono_literals;

vyra_test::ProcessResult serve(const std::string& input) {
    return vyra_test::runProcess({FAKE_SERVER, "--listen=-"},
                                 {.input = input, .timeout = 20s, .env = {}});
}

TEST(ServerSession, AnnouncesListsAndRunsUntilExit) {
    const auto result = serve(listRequest() + runRequest(0) + runRequest(1) + runRequest(2) +
                              runRequest(3) + runRequest(4) + exitRequest());
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);

    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 7u);

    EXPECT_EQ((*replies)[0].kind, 0x81u);
    const Version v = version((*replies)[0]);
    EXPECT_EQ(v.protocol, 1u);
    EXPECT_TRUE(v.toolchain.starts_with("GCC 12")) << v.toolchain;

    EXPECT_EQ((*replies)[1].kind, 0x82u);
    const auto listed = list((*replies)[1]);
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[0].name, "fake.test.passes");
    EXPECT_EQ(listed[8].name, "fake.test.XML <&>\"' and π₁ → Π_Λ");
    EXPECT_EQ(listed[9].name, "fake.test.writes raw bytes");
    for (const auto& entry : listed)
        EXPECT_EQ(entry.expected_panic, "");

    const Outcome expected[] = {
        {0, false, false, false, 0}, {1, true, false, false, 0},  {2, false, true, false, 0},
        {3, false, false, true, 1},  {4, false, false, false, 2},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ((*replies)[2 + i].kind, 0x83u);
        EXPECT_EQ((*replies)[2 + i].body.size(), 16u);
        EXPECT_EQ(outcome((*replies)[2 + i]), expected[i]) << "run " << i;
    }
    // Only what the checks themselves wrote: server mode reports nothing on its own.
    EXPECT_EQ(result.err,
              "expected 1, found 2\n"
              "[gpa] (err): memory address 0x1000 leaked (16 bytes):\n"
              "[fake] (err): first\n[fake] (err): second\n");
}

TEST(ServerSession, ACheckThatCrashesEndsTheServerAfterTheVersion) {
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
struct BadInput {
    const char* name;
    std::string input;
    int exit_code;    // -1 when the server must die by SIGABRT instead
    std::string err;  // exact standard error, or the panic message after "thread N panic: "
    std::size_t replies_after_version;
    friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

class ServerBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(ServerBadInput, EndsAsDocumented) {
    const BadInput& c = GetParam();
    const auto result = serve(c.input);
    ASSERT_FALSE(result.timed_out);
    if (c.exit_code >= 0) {
        ASSERT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.err, c.err);
    } else {
        ASSERT_FALSE(result.exited) << "exit code " << result.exit_code;
        EXPECT_EQ(result.signal, SIGABRT);
        EXPECT_TRUE(
            std::regex_match(result.err, std::regex("thread [0-9]+ panic: " + c.err + "\n")))
            << result.err;
    }
    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 1 + c.replies_after_version);
    EXPECT_EQ((*replies)[0].kind, 0x81u);
}

const std::string failure = "internal test runner failure";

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
        BadInput{"TruncatedHeader", std::string("\x02\x00\x00", 3), -1, failure, 0},
        BadInput{"TruncatedHeaderAfterRequest",
                 listRequest() + std::string("\x03\x00\x00\x00\x04", 5), -1, failure, 1},
        BadInput{"TruncatedBody", runRequest(0).substr(0, 10), -1, failure, 0},
        BadInput{"HeaderWithoutBody", runRequest(0).substr(0, 8), -1, failure, 0},
        BadInput{"OversizedRunBody", message(0x03, std::string(5, '\0')), -1, failure, 0},
        BadInput{"LengthBeyondAnyLimit",
                 std::string("\x03\x00\x00\x00\xff\xff\xff\xff", 8) + std::string(64, 'x'), -1,
                 failure, 0},
        BadInput{"ExitWithBody", message(0x01, "x"), -1, failure, 0},
        BadInput{"ShortRunBody", message(0x03, "ab"), -1, failure, 0},
        BadInput{"IndexJustPastTheEnd", runRequest(10), -1, "index out of bounds: index 10, len 10",
                 0},
        BadInput{"LargestIndex", runRequest(0xffffffffu), -1,
                 "index out of bounds: index 4294967295, len 10", 0},
        BadInput{"StartFuzzing", listRequest() + startFuzzingRequest(), -1,
                 "fuzzing is not supported by this test runner", 1}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
