/*
 * Runs a server as a child process over one prepared input, then judges what it left behind: the
 * replies decoded from standard output, the text on standard error, and the exit code or signal. A
 * failed ASSERT returns from the helper alone, so a caller stops with it only when it wraps the
 * call in ASSERT_NO_FATAL_FAILURE.
 */
#include "session_steps.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

namespace session_steps {

using namespace std::chrono_literals;

vyra_test::ProcessResult serve(const char* server, const std::string& input) {
    return vyra_test::runProcess({server, "--listen=-"},
                                 {.input = input, .timeout = 20s, .env = {}});
}

void expectVersionReply(const doc_client::Reply& reply, std::string_view toolchain_prefix) {
    ASSERT_EQ(reply.kind, 0x81u);
    const doc_client::Version v = doc_client::version(reply);
    EXPECT_EQ(v.protocol, 2u);
    EXPECT_TRUE(v.toolchain.starts_with(toolchain_prefix)) << v.toolchain;
}

void expectRunReply(const doc_client::Reply& reply, const doc_client::Outcome& expected) {
    EXPECT_EQ(reply.kind, 0x83u);
    // The size check is fatal because outcome() decodes the body next; with the error name
    // TestUnexpectedResult the body is 20 + 20 = 40 bytes.
    ASSERT_EQ(reply.body.size(), 20u + expected.error.size());
    EXPECT_EQ(doc_client::outcome(reply), expected);
}

void expectEndsAsDocumented(const vyra_test::ProcessResult& result, const BadInput& c,
                            const std::string& after_panic) {
    ASSERT_FALSE(result.timed_out);
    if (c.exit_code >= 0) {
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.err, c.err);
    } else {
        ASSERT_FALSE(result.exited) << "exit code " << result.exit_code;
        EXPECT_EQ(result.signal, SIGABRT);
        // regex_match has to cover all of standard error, so an empty after_panic allows nothing
        // behind the panic line. c.err is read as a regex here, not as literal text.
        EXPECT_TRUE(std::regex_match(
            result.err, std::regex("thread [0-9]+ panic: " + c.err + "\n" + after_panic)))
            << result.err;
    }
    const auto replies = doc_client::splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 1 + c.replies_after_version);
    EXPECT_EQ((*replies)[0].kind, 0x81u);
}

}  // namespace session_steps
