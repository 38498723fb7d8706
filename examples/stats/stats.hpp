#pragma once

// A small statistics library, the code the example's checks check.

#include <cstddef>
#include <span>

namespace stats {

double mean(std::span<const double> values);

// The middle value of sorted values. (It has a deliberate fault for the example to find: of
// an even count it gives the upper of the two middle values, not their mean.)
double median(std::span<const double> sorted);

// Counts of values in `bins` equal bins over [low, high).
struct Histogram {
    double low;
    double high;
    std::size_t counts[8];
};
Histogram* makeHistogram(double low, double high);
void add(Histogram& histogram, double value);

// The values of a window, and its first value; a window must not be empty (it is not checked).
struct Window {
    const double* values;
    std::size_t size;
};
double first(const Window& window);

}  // namespace stats
