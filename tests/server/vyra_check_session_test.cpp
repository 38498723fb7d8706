// Drives the real `vyra_check --listen=-` with the client written from the protocol page: a
// whole session over the 36 checks, and every kind of bad input.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "doc_client.hpp"
#include "subprocess.hpp"

namespace {

using namespace doc_client;
using namespace std::chrono_literals;

vyra_test::ProcessResult serveCheck(const std::string& input) {
    return vyra_test::runProcess({VYRA_CHECK, "--listen=-"},
                                 {.input = input, .timeout = 20s, .env = {}});
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(VyraCheckSession, ListsAndPassesEveryCheckThenExits) {
    const std::vector<std::string> names =
        lines(vyra_test::readFile(std::string(GOLDEN_DIR) + "/vyra_check_names.txt"));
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

    ASSERT_EQ((*replies)[0].kind, 0x81u);
    const Version v = version((*replies)[0]);
    EXPECT_EQ(v.protocol, 1u);
    EXPECT_TRUE(v.toolchain.starts_with("GCC 12.")) << v.toolchain;

    ASSERT_EQ((*replies)[1].kind, 0x82u);
    const auto listed = list((*replies)[1]);
    ASSERT_EQ(listed.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(listed[i].name, names[i]) << "entry " << i;
        EXPECT_EQ(listed[i].expected_panic, "") << "entry " << i;
    }

    for (std::size_t i = 0; i <= names.size(); ++i) {
        const Reply& reply = (*replies)[2 + i];
        const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(i, 35));
        EXPECT_EQ(reply.kind, 0x83u) << "run " << i;
        ASSERT_EQ(reply.body.size(), 16u) << "run " << i;
        EXPECT_EQ(outcome(reply), (Outcome{index, false, false, false, 0})) << "run " << i;
    }
}

// The same bad input as against the fake server, now answered by the real runner: the
// outcome the protocol page promises, well within the time limit.
struct BadInput {
    const char* name;
    std::string input;
    int exit_code;    // -1 when the runner must die by SIGABRT instead
    std::string err;  // exact standard error, or the panic message after "thread N panic: "
    std::size_t replies_after_version;
    friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

class VyraCheckBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(VyraCheckBadInput, EndsAsDocumented) {
    const BadInput& c = GetParam();
    const auto result = serveCheck(c.input);
    ASSERT_FALSE(result.timed_out);
    if (c.exit_code >= 0) {
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.err, c.err);
    } else {
        ASSERT_FALSE(result.exited) << "exit code " << result.exit_code;
        EXPECT_EQ(result.signal, SIGABRT);
        // The panic line first; the stack trace after it is not fixed.
        EXPECT_TRUE(
            std::regex_match(result.err, std::regex("thread [0-9]+ panic: " + c.err + "\n[^]*")))
            << result.err;
    }
    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 1 + c.replies_after_version);
    EXPECT_EQ((*replies)[0].kind, 0x81u);
    for (std::size_t i = 1; i < replies->size(); ++i)
        EXPECT_NE((*replies)[i].kind, 0x81u);
}

const std::string failure = "internal test runner failure";

INSTANTIATE_TEST_SUITE_P(
    Table, VyraCheckBadInput,
    testing::Values(
        BadInput{"EndOfInputBeforeAnyRequest", "", 0, "", 0},
        BadInput{"EndOfInputBetweenMessages", listRequest() + runRequest(0), 0, "", 2},
        BadInput{"UnknownKind", message(0x2a), 1, "unsupported message: 2a\n", 0},
        BadInput{"UnknownKindAfterARun", runRequest(3) + message(0x7f, "abc"), 1,
                 "unsupported message: 7f\n", 1},
        BadInput{"ReplyKindAsRequest", message(0x83), 1, "unsupported message: 83\n", 0},
        BadInput{"TruncatedHeader", std::string("\x03\x00\x00\x00\x04", 5), -1, failure, 0},
        BadInput{"TruncatedBody", runRequest(1).substr(0, 10), -1, failure, 0},
        BadInput{"OversizedLength", message(0x03, std::string(5, '\0')), -1, failure, 0},
        BadInput{"LengthBeyondAnyLimit",
                 std::string("\x02\x00\x00\x00\xff\xff\xff\x7f", 8) + std::string(64, 'x'), -1,
                 failure, 0},
        BadInput{"IndexJustPastTheEnd", listRequest() + runRequest(36), -1,
                 "index out of bounds: index 36, len 36", 1},
        BadInput{"LargestIndex", runRequest(0xffffffffu), -1,
                 "index out of bounds: index 4294967295, len 36", 0},
        BadInput{"StartFuzzing", runRequest(0) + startFuzzingRequest() + runRequest(1), -1,
                 "fuzzing is not supported by this test runner", 1}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
