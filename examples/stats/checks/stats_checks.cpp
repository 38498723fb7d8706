// The checks of the stats library, each defined and registered where it stands. Tables of
// cases give one check per row; one row fails through a helper, one check leaks through `new`
// and one crashes: each shows what the runner reports for it.
#include <span>
#include <string_view>

#include "runner/check_registration.hpp"
#include "stats.hpp"

namespace {

using vyra_runner::Result;

struct MeanCase {
    std::string_view name;
    std::span<const double> values;
    double expected;
};

constexpr double three_values[] = {1.0, 2.0, 6.0};
constexpr double one_value[] = {-4.5};

constexpr MeanCase mean_cases[] = {
    {"of three values", three_values, 3.0},
    {"of one value", one_value, -4.5},
};

struct MedianCase {
    std::string_view name;
    std::span<const double> sorted;
    double expected;
};

constexpr double odd_count[] = {1.0, 3.0, 5.0};
constexpr double even_count[] = {1.0, 2.0, 4.0, 8.0};

constexpr MedianCase median_cases[] = {
    {"of an odd count is the middle value", odd_count, 3.0},
    {"of an even count is the mean of the middle two", even_count, 3.0},
};

// A helper of the checks: the trace of a failure names it between the assertion and the check.
[[gnu::noinline]] Result expectMedian(std::span<const double> sorted, double expected) {
    VYRA_TRY(vyra_runner::expectApproxEqAbs(expected, stats::median(sorted), 1e-12));
    return {};
}

}  // namespace

// Each row is a check of its own: "stats.test.Mean/of three values", ...
VYRA_CHECK_TABLE("stats.test.Mean", mean_cases, c) {
    VYRA_EXPECT(stats::mean(c.values) == c.expected);
    return {};
}

VYRA_CHECK_TABLE("stats.test.Median", median_cases, c) {
    VYRA_TRY(expectMedian(c.sorted, c.expected));
    return {};
}

// Passes, but forgets to delete the histogram: the runner reports the leak and where the
// memory was allocated.
VYRA_CHECK("stats.test.Histogram: counts values into their bins") {
    stats::Histogram* histogram = stats::makeHistogram(0.0, 8.0);
    stats::add(*histogram, 2.5);
    stats::add(*histogram, 9.0);
    VYRA_EXPECT(histogram->counts[2] == 1);
    return {};
}

// Breaks the window's rule: reads the first value of an empty window through a null pointer.
VYRA_CHECK("stats.test.Window: first of an empty window") {
    const stats::Window empty{nullptr, 0};
    VYRA_EXPECT(stats::first(empty) == 0.0);
    return {};
}
