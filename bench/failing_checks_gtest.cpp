// The same 100 failing checks as failing_checks_runner.cpp, as GoogleTest tests.
#include <gtest/gtest.h>

#include "trivial_checks.hpp"

namespace {

int answer(int seed) {
    return seed * 2;
}

}  // namespace

#define VYRA_BENCH_TRIVIAL(a, b, c) \
    TEST(Failure, Check##a##b##c) { \
        EXPECT_EQ(answer(0), 1);    \
    }
VYRA_BENCH_TEN_B(0)
