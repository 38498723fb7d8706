// Drives the real `vyra_check --listen=-` with the client written from the protocol page: a
// whole session over the 36 checks, and every kind of bad input.

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "doc_client.hpp"
#include "lines.hpp"
#include "session_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace doc_client;
using namespace session_steps;

vyra_test::ProcessResult serveCheck(const std::string& input) {
    return serve(VYRA_CHECK, input);
}

// Standard input and output are the protocol's: started without one of them, the server stops
// as on any protocol failure instead of answering into nothing. A closed standard error is
// reopened and costs nothing; terminal mode does not need the other two.
TEST(VyraCheckSession, AClosedStandardInputOrOutputIsAProtocolFailure) {
    const std::string check = VYRA_CHECK;
    for (const std::string redirect : {"<&-", ">&-", "<&- >&-"}) {
        const auto result =
            vyra_test::runProcess({"/bin/sh", "-c", "exec \"$0\" --listen=- " + redirect, check});
        SCOPED_TRACE(redirect);
        ASSERT_FALSE(result.exited) << result.err;
        EXPECT_EQ(result.signal, SIGABRT);
        EXPECT_TRUE(result.err.starts_with("thread ")) << result.err;
        EXPECT_NE(result.err.find(" panic: " + runner_failure + "\n"), std::string::npos)
            << result.err;
    }
    const auto without_stderr = vyra_test::runProcess(
        {"/bin/sh", "-c", "exec \"$0\" --listen=- 2>&-", check},
        {.input = exitRequest(), .timeout = std::chrono::minutes(1), .env = {}});
    EXPECT_TRUE(without_stderr.exited);
    EXPECT_EQ(without_stderr.exit_code, 0);
    const auto terminal_mode =
        vyra_test::runProcess({"/bin/sh", "-c", "exec \"$0\" <&- >&-", check});
    EXPECT_TRUE(terminal_mode.exited);
    EXPECT_EQ(terminal_mode.exit_code, 0) << terminal_mode.err;
}

// The client is one of protocol version 2: it stops unless the version reply says 2, reads run
// results as version 2 lays them out and never sends a mark-output request.
TEST(VyraCheckSession, ListsAndPassesEveryCheckThenExits) {
    const std::vector<std::string> names = vyra_test::splitLines(
        vyra_test::readFile(std::string(GOLDEN_DIR) + "/vyra_check_names.txt"));
    ASSERT_EQ(names.size(), 36u);

    std::string input = listRequest();
    for (std::uint32_t i = 0; i < names.size(); ++i)
        input += runRequest(i);
    // Run the last check twice: a second run of the same index starts fresh.
    input += runRequest(35) + exitRequest();

    const auto result = serveCheck(input);
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");  // nothing of its own, and no check writes when it passes

    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 2 + names.size() + 1);

    ASSERT_NO_FATAL_FAILURE(expectVersionReply((*replies)[0], this_toolchain));

    ASSERT_EQ((*replies)[1].kind, 0x82u);
    const auto listed = list((*replies)[1]);
    ASSERT_EQ(listed.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(listed[i].name, names[i]) << "entry " << i;
        EXPECT_EQ(listed[i].expected_panic, "") << "entry " << i;
    }

    for (std::size_t i = 0; i <= names.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(i, 35));
        ASSERT_NO_FATAL_FAILURE(
            expectRunReply((*replies)[2 + i], Outcome{index, false, false, false, 0}));
    }
}

// The same bad input as against the fake server, now answered by the real runner: the
// outcome the protocol page promises, well within the time limit.
class VyraCheckBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(VyraCheckBadInput, EndsAsDocumented) {
    const auto result = serveCheck(GetParam().input);
    // The panic line first; the stack trace after it is not fixed.
    ASSERT_NO_FATAL_FAILURE(expectEndsAsDocumented(result, GetParam(), "[^]*"));
    const auto replies = splitReplies(result.out);
    for (std::size_t i = 1; i < replies->size(); ++i)
        EXPECT_NE((*replies)[i].kind, 0x81u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VyraCheckBadInput,
    testing::Values(
        BadInput{"EndOfInputBeforeAnyRequest", "", 0, "", 0},
        BadInput{"EndOfInputBetweenMessages", listRequest() + runRequest(0), 0, "", 2},
        BadInput{"UnknownKind", message(0x2a), 1, "unsupported message: 2a\n", 0},
        BadInput{"UnknownKindAfterARun", runRequest(3) + message(0x7f, "abc"), 1,
                 "unsupported message: 7f\n", 1},
        BadInput{"ReplyKindAsRequest", message(0x83), 1, "unsupported message: 83\n", 0},
        BadInput{"TruncatedHeader", std::string("\x03\x00\x00\x00\x04", 5), -1, runner_failure, 0},
        BadInput{"TruncatedBody", runRequest(1).substr(0, 10), -1, runner_failure, 0},
        BadInput{"OversizedLength", message(0x03, std::string(5, '\0')), -1, runner_failure, 0},
        BadInput{"LengthBeyondAnyLimit",
                 std::string("\x02\x00\x00\x00\xff\xff\xff\x7f", 8) + std::string(64, 'x'), -1,
                 runner_failure, 0},
        BadInput{"IndexJustPastTheEnd", listRequest() + runRequest(36), -1,
                 "index out of bounds: index 36, len 36", 1},
        BadInput{"LargestIndex", runRequest(0xffffffffu), -1,
                 "index out of bounds: index 4294967295, len 36", 0},
        BadInput{"StartFuzzing", runRequest(0) + startFuzzingRequest() + runRequest(1), -1,
                 "fuzzing is not supported by this test runner", 1}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
