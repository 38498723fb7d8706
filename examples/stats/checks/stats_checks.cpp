// The checks of the stats library, each defined and registered where it stands. One passes,
// one fails through a helper, one leaks through `new` and one crashes: each shows what the
// runner reports for it.
#include <array>

#include "runner/check_registration.hpp"
#include "stats.hpp"

namespace {

using vyra_runner::Result;

// A helper of the checks: the trace of a failure names it between the assertion and the check.
[[gnu::noinline]] Result expectMedian(std::span<const double> sorted, double expected) {
    VYRA_TRY(vyra_runner::expectApproxEqAbs(expected, stats::median(sorted), 1e-12));
    return {};
}

}  // namespace

VYRA_CHECK("stats.test.Mean: of three values") {
    const std::array values{1.0, 2.0, 6.0};
    VYRA_TRY(vyra_runner::expectApproxEqAbs(3.0, stats::mean(values), 1e-12));
    return {};
}

VYRA_CHECK("stats.test.Median: of an even count is the mean of the middle two") {
    VYRA_TRY(expectMedian(std::array{1.0, 3.0, 5.0}, 3.0));
    VYRA_TRY(expectMedian(std::array{1.0, 2.0, 4.0, 8.0}, 3.0));
    return {};
}

// Passes, but forgets to delete the histogram: the runner reports the leak and where the
// memory was allocated.
VYRA_CHECK("stats.test.Histogram: counts values into their bins") {
    stats::Histogram* histogram = stats::makeHistogram(0.0, 8.0);
    stats::add(*histogram, 2.5);
    stats::add(*histogram, 9.0);
    VYRA_TRY(vyra_runner::expect(histogram->counts[2] == 1));
    return {};
}

// Breaks the window's rule: reads the first value of an empty window through a null pointer.
VYRA_CHECK("stats.test.Window: first of an empty window") {
    const stats::Window empty{nullptr, 0};
    VYRA_TRY(vyra_runner::expect(stats::first(empty) == 0.0));
    return {};
}
