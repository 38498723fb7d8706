// The real server mode over the fixture registries, through the client written from the
// protocol page: each kind of outcome reaches the run result, the error count starts from 0
// for every check, and the runner adds nothing of its own to what the checks write.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "doc_client.hpp"
#include "session_steps.hpp"
#include "subprocess.hpp"

namespace {

using namespace doc_client;
using namespace session_steps;

const char* const basic_names[] = {
    "fixture.test.passes",         "fixture.test.fails expect",
    "fixture.test.fails approx",   "fixture.test.fails approx f32",
    "fixture.test.skips",          "fixture.test.leaks",
    "fixture.test.logs err",       "fixture.test.logs warn and info",
    "fixture.test.nested failure", "fixture.test.deep trace",
};

TEST(FixtureSession, EveryOutcomeReachesTheRunResult) {
    // The leaking and the logging check run twice and in both orders: a count that were not
    // reset before each check would show as 2 the second time.
    const std::uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 6, 5, 0};
    std::string input = listRequest();
    for (std::uint32_t i : order)
        input += runRequest(i);
    input += exitRequest();

    const auto result = serve(FIXTURE_BASIC, input);
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.exit_code, 0);

    const auto replies = splitReplies(result.out);
    ASSERT_TRUE(replies.has_value());
    ASSERT_EQ(replies->size(), 2 + std::size(order));
    EXPECT_EQ((*replies)[0].kind, 0x81u);

    const auto listed = list((*replies)[1]);
    ASSERT_EQ(listed.size(), std::size(basic_names));
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].name, basic_names[i]);

    const std::string unexpected = "TestUnexpectedResult";
    const std::string approx = "TestExpectedApproxEqAbs";
    //                 index failed skipped leaked errors error name
    const Outcome by_index[] = {
        {0, false, false, false, 0, ""},        {1, true, false, false, 0, unexpected},
        {2, true, false, false, 0, approx},     {3, true, false, false, 0, approx},
        {4, false, true, false, 0, ""},         {5, false, false, true, 1, ""},
        {6, false, false, false, 1, ""},        {7, false, false, false, 0, ""},
        {8, true, false, false, 0, unexpected}, {9, true, false, false, 0, unexpected},
    };
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const Reply& reply = (*replies)[2 + i];
        EXPECT_EQ(reply.kind, 0x83u);
        EXPECT_EQ(outcome(reply), by_index[order[i]]) << "run " << i << " of check " << order[i];
    }

    // What the checks write is there: the assertion message, the leak and the log lines at
    // or above the threshold "warn", and the error return traces of the failed checks.
    const std::string& err = result.err;
    EXPECT_NE(err.find("not within absolute tolerance"), std::string::npos) << err;
    EXPECT_NE(err.find("[gpa] (err): "), std::string::npos) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex(R"(\] \(err\): )"))) << err;
    EXPECT_NE(err.find("(warn): "), std::string::npos) << err;
    EXPECT_EQ(err.find("(info): "), std::string::npos) << err;
    // None of terminal mode's own lines: no outcome, no summary, no counts.
    for (const char* line : {"/10 fixture.test.", "OK\n", "FAIL (", "SKIP", "passed", "were logged",
                             "leaked memory."}) {
        EXPECT_EQ(err.find(line), std::string::npos) << line << "\n" << err;
    }
}

}  // namespace
