#include "runner/expect.hpp"

#include <cmath>

#include "runner/number_format.hpp"
#include "runner/output.hpp"

namespace vyra_runner {
namespace {

// All arithmetic in the operands' own precision.
template <typename Float>
Result approxEqAbs(Float expected, Float actual, Float tolerance) {
    if (expected == actual) return {};  // covers +0 / -0 and equal infinities
    if (!std::isnan(expected) && !std::isnan(actual) && tolerance >= std::fabs(expected - actual)) {
        return {};
    }
    const NumberText actual_text = shortestScientific(actual);
    const NumberText tolerance_text = shortestScientific(tolerance);
    const NumberText expected_text = shortestScientific(expected);
    writeStderr({"actual ", actual_text, ", not within absolute tolerance ", tolerance_text,
                 " of expected ", expected_text, "\n"});
    return TestExpectedApproxEqAbs;
}

}  // namespace

Result expect(bool condition) {
    if (condition) return {};
    noteErrorReturn();
    return TestUnexpectedResult;
}

Result expectApproxEqAbs(double expected, double actual, double tolerance) {
    Result result = approxEqAbs(expected, actual, tolerance);
    if (!result) noteErrorReturn();
    return result;
}

Result expectApproxEqAbs(float expected, float actual, float tolerance) {
    Result result = approxEqAbs(expected, actual, tolerance);
    if (!result) noteErrorReturn();
    return result;
}

}  // namespace vyra_runner
