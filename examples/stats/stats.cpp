/*
 * Plain functions over values the caller owns, plus a histogram that makeHistogram allocates, add
 * fills and the caller must delete.
 */
#include "stats.hpp"

namespace stats {

double mean(std::span<const double> values) {
    double sum = 0;
    for (const double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

double median(std::span<const double> sorted) {
    return sorted[sorted.size() / 2];
}

Histogram* makeHistogram(double low, double high) {
    return new Histogram{low, high, {}};
}

void add(Histogram& histogram, double value) {
    if (value < histogram.low || value >= histogram.high) return;
    const double width = (histogram.high - histogram.low) / 8;
    // With low 0 and high 8 the width is 1, so 2.5 lands in counts[2].
    ++histogram.counts[static_cast<std::size_t>((value - histogram.low) / width)];
}

double first(const Window& window) {
    return window.values[0];
}

}  // namespace stats
