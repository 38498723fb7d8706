// The batch forms against the single calls they stand for, bit for bit.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "same_bits.hpp"
#include "sample_values.hpp"
#include "vyra_kernel/batch.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// Sizes around every plausible block width, so that a blocked loop's tail is covered too.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 4096, 4099};

TEST(ApplyBatch, EveryResultIsTheSingleApply) {
    vyra_test::SampleValues values(0x5eed);
    const std::vector<PGL4> matrices = {PGL4::identity(), PGL4{}, values.matrix(1000),
                                        values.matrix(8), values.matrix(2)};
    for (const PGL4& m : matrices) {
        for (const std::size_t n : kSizes) {
            const std::vector<HomVec4> points = values.points(n);
            std::vector<HomVec4> results(n);
            vyra_kernel::applyBatch(m, points, results);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(m.apply(points[i]), results[i])) << "point " << i;
        }
    }
}

TEST(ApplyBatch, InPlaceGivesTheSameResults) {
    vyra_test::SampleValues values(7);
    const PGL4 m = values.matrix();
    std::vector<HomVec4> points = values.points(4099);
    const std::vector<HomVec4> original = points;
    vyra_kernel::applyBatch(m, points, points);
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_TRUE(sameBits(m.apply(original[i]), points[i])) << "point " << i;
}

TEST(ApplyBatchDeathTest, SpansOfDifferentSizesStopTheProgram) {
    const std::vector<HomVec4> points(3);
    std::vector<HomVec4> results(2);
    EXPECT_DEATH(vyra_kernel::applyBatch(PGL4::identity(), points, results), "");
}

}  // namespace
