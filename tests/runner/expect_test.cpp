/*
 * Checks the assertion primitives, the Result they return and the error trace they leave behind. A
 * failing primitive returns an error and adds an entry to the trace, and each VYRA_TRY that passes
 * the error on adds another. The trace outlives the Result and is shared by the tests, so they
 * clear it around their own use. Text written by the primitives is collected with StderrCapture
 * and compared whole.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runner/check.hpp"
#include "runner/error_trace_recorder.hpp"
#include "stderr_capture.hpp"

namespace vyra_runner {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

struct ApproxCase {
    double expected, actual, tolerance;
    const char* message;  // nullptr: the assertion holds and writes nothing
};

// The trace is emptied on both sides of a test: entries left by an earlier test would spoil the
// size checks, and the failures provoked here must not reach a later one.
class ExpectApproxEqAbs : public testing::Test {
protected:
    void SetUp() override { clearErrorTrace(); }
    void TearDown() override { clearErrorTrace(); }
};

TEST_F(ExpectApproxEqAbs, DecidesAndWritesItsMessage) {
    // Equal infinities pass even with tolerance 0, although inf - inf is NaN and a test of the
    // difference alone would refuse them. A NaN on either side fails even with an infinite
    // tolerance, since comparisons with NaN are false. The last row just fails: the difference is
    // 6 and the tolerance 5.999999999999999.
    const ApproxCase cases[] = {
        {0.0, 1e-10, 1e-10, nullptr},  // a difference equal to the tolerance passes
        {0.0, 2e-10, 1e-10, "actual 2e-10, not within absolute tolerance 1e-10 of expected 0e0\n"},
        {0.0, -0.0, 0.0, nullptr},
        {infinity, infinity, 0.0, nullptr},
        {-infinity, -infinity, 1e-10, nullptr},
        {infinity, -infinity, 1e308,
         "actual -inf, not within absolute tolerance 1e308 of expected inf\n"},
        // inf - (-inf) is inf, which an infinite tolerance covers.
        {infinity, -infinity, infinity, nullptr},
        {quiet_nan, quiet_nan, infinity,
         "actual nan, not within absolute tolerance inf of expected nan\n"},
        {1.0, -quiet_nan, infinity,
         "actual -nan, not within absolute tolerance inf of expected 1e0\n"},
        {infinity, 1.0, infinity, nullptr},
        {1.0, 1.6, 0.5, "actual 1.6e0, not within absolute tolerance 5e-1 of expected 1e0\n"},
        {-3.0, 3.0, 5.999999999999999,
         "actual 3e0, not within absolute tolerance 5.999999999999999e0 of expected -3e0\n"},
    };
    for (const ApproxCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.expected << " vs " << c.actual << " within " << c.tolerance);
        vyra_test::StderrCapture capture;
        const Result result = expectApproxEqAbs(c.expected, c.actual, c.tolerance);
        // Taken before the checks below, so the text covers the one call to the primitive and
        // nothing after it.
        const std::string written = capture.finish();
        if (c.message == nullptr) {
            EXPECT_TRUE(result);
            EXPECT_EQ(written, "");
            EXPECT_TRUE(errorTraceEntries().empty());
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(errorTraceEntries().size(), 1u);
            // SetUp runs once per test, not once per row; without this the second failing row
            // would find two entries instead of one.
            clearErrorTrace();
            EXPECT_EQ(result.error(), TestExpectedApproxEqAbs);
            // The name is compared as well as the error, because a run prints it in its FAIL line.
            EXPECT_EQ(result.error().name, "TestExpectedApproxEqAbs");
            EXPECT_EQ(written, c.message);
        }
    }
}

TEST_F(ExpectApproxEqAbs, SinglePrecisionWritesFloatDigitsAndComputesInFloat) {
    vyra_test::StderrCapture capture;
    // The difference is about 0.1, far above 1e-5. Formatted as a double, 1.1f would show the
    // digits of 1.10000002..., so "1.1e0" proves that the float digits were used.
    const Result result = expectApproxEqAbs(1.0f, 1.1f, 1e-5f);
    EXPECT_EQ(capture.finish(),
              "actual 1.1e0, not within absolute tolerance 1e-5 of expected 1e0\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), TestExpectedApproxEqAbs);
    EXPECT_EQ(errorTraceEntries().size(), 1u) << "the failing primitive records itself";

    // 16777216 - 0.75 rounds to 16777215 in float (but not in double), so this holds.
    EXPECT_TRUE(expectApproxEqAbs(16777216.0f, 0.75f, 16777215.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    vyra_test::StderrCapture nan_capture;
    EXPECT_FALSE(expectApproxEqAbs(nan, 0.0f, inf));
    EXPECT_EQ(nan_capture.finish(),
              "actual 0e0, not within absolute tolerance inf of expected nan\n");
}

// A check's Result reads and compiles the same with every compiler and standard library.
Result skipped() {
    // The error converts to a Result by itself, so a check can skip without naming
    // std::unexpected.
    return SkipCheck;
}

TEST(ResultType, SuccessErrorAndSkipAreWrittenTheSameEverywhere) {
    // The static_asserts need both ways of building a Result, and its accessors, to work in
    // constant expressions; losing constexpr on one of them stops the build.
    constexpr Result success{};
    static_assert(success.has_value() && static_cast<bool>(success));
    constexpr Result failure = ErrorResult{"Mine"};
    static_assert(!failure.has_value() && failure.error().name == "Mine");
    EXPECT_EQ(skipped().error(), SkipCheck);
    EXPECT_EQ(Result{}, success);
    // Two failures are equal only if they carry the same error.
    EXPECT_NE(Result{TestUnexpectedResult}, Result{SkipCheck});
#if defined(__cpp_lib_expected)
    // Where the standard library has std::unexpected, checks that return it keep compiling.
    const Result standard = std::unexpected(TestUnexpectedResult);
    EXPECT_EQ(standard.error(), TestUnexpectedResult);
#endif
}

TEST(Expect, FailsSilentlyWithUnexpectedResult) {
    vyra_test::StderrCapture capture;
    EXPECT_TRUE(expect(true));
    const Result result = expect(false);
    EXPECT_EQ(capture.finish(), "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), TestUnexpectedResult);
    EXPECT_EQ(result.error().name, "TestUnexpectedResult");
    // This test has no fixture to empty the trace, and expect(false) has left an entry in it.
    clearErrorTrace();
}

// A check-like function that passes its first failure on and stops there.
Result twoStepCheck(bool first_holds) {
    // The function fails for both arguments; first_holds only chooses the step. Either way it
    // leaves two entries, one from expect() and one from the VYRA_TRY that returned.
    VYRA_TRY(expect(first_holds));
    VYRA_TRY(expect(false));
    return {};
}

// Adds one more level of passing on, so a failure that comes through here leaves three entries.
Result passOn(bool first_holds) {
    VYRA_TRY(twoStepCheck(first_holds));
    return {};
}

TEST(ErrorTrace, RecordsThePrimitiveAndEveryCallerThatPassesTheErrorOn) {
    clearErrorTrace();
    EXPECT_TRUE(expect(true));
    EXPECT_TRUE(errorTraceEntries().empty()) << "a holding assertion records nothing";

    // The first expect() in twoStepCheck already fails, so its second step does not run and adds
    // nothing to the count below.
    const Result result = passOn(false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), TestUnexpectedResult);
    // expect() itself, the VYRA_TRY in twoStepCheck, the VYRA_TRY in passOn.
    ASSERT_EQ(errorTraceEntries().size(), 3u);
    for (const ErrorTraceEntry& entry : errorTraceEntries()) {
        EXPECT_NE(entry.return_address, 0u);
        EXPECT_NE(entry.column, 0u);
    }
    // Distinct call sites give distinct return addresses.
    EXPECT_NE(errorTraceEntries()[1].return_address, errorTraceEntries()[2].return_address);
    EXPECT_EQ(errorTraceDropped(), 0u);

    clearErrorTrace();
    EXPECT_TRUE(errorTraceEntries().empty());
}

TEST(ErrorTrace, KeepsThirtyTwoEntriesAndCountsTheRest) {
    clearErrorTrace();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(twoStepCheck(true));  // 2 entries each: expect() and one VYRA_TRY
    // 20 calls with 2 entries each make 40; 32 are kept and the other 8 are only counted.
    EXPECT_EQ(errorTraceEntries().size(), error_trace_capacity);
    EXPECT_EQ(errorTraceDropped(), 8u);

    // Clearing has to reset the dropped count along with the entries, or the next trace would
    // report losses it never had.
    clearErrorTrace();
    EXPECT_TRUE(errorTraceEntries().empty());
    EXPECT_EQ(errorTraceDropped(), 0u);
}

}  // namespace
}  // namespace vyra_runner
