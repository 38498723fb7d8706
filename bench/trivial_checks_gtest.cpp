// 1,000 trivial GoogleTest tests in one process, the same as trivial_checks_runner.cpp's checks;
// with VYRA_BENCH_NO_CHECKS, none.
#include <gtest/gtest.h>

#include "trivial_checks.hpp"

#if !defined(VYRA_BENCH_NO_CHECKS)
#define VYRA_BENCH_TRIVIAL(a, b, c) \
    TEST(Trivial, Check##a##b##c) { \
        EXPECT_TRUE(true);          \
    }
VYRA_BENCH_THOUSAND
#endif
