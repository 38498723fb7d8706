#pragma once

// 1,000 trivial definitions of one form, for the runner's cost beside GoogleTest's:
// VYRA_BENCH_TRIVIAL(a, b, c) is expanded once for each three digits a, b, c.

#define VYRA_BENCH_TEN_C(a, b)  \
    VYRA_BENCH_TRIVIAL(a, b, 0) \
    VYRA_BENCH_TRIVIAL(a, b, 1) \
    VYRA_BENCH_TRIVIAL(a, b, 2) \
    VYRA_BENCH_TRIVIAL(a, b, 3) \
    VYRA_BENCH_TRIVIAL(a, b, 4) \
    VYRA_BENCH_TRIVIAL(a, b, 5) \
    VYRA_BENCH_TRIVIAL(a, b, 6) \
    VYRA_BENCH_TRIVIAL(a, b, 7) \
    VYRA_BENCH_TRIVIAL(a, b, 8) \
    VYRA_BENCH_TRIVIAL(a, b, 9)
#define VYRA_BENCH_TEN_B(a) \
    VYRA_BENCH_TEN_C(a, 0)  \
    VYRA_BENCH_TEN_C(a, 1)  \
    VYRA_BENCH_TEN_C(a, 2)  \
    VYRA_BENCH_TEN_C(a, 3)  \
    VYRA_BENCH_TEN_C(a, 4)  \
    VYRA_BENCH_TEN_C(a, 5)  \
    VYRA_BENCH_TEN_C(a, 6)  \
    VYRA_BENCH_TEN_C(a, 7)  \
    VYRA_BENCH_TEN_C(a, 8)  \
    VYRA_BENCH_TEN_C(a, 9)
#define VYRA_BENCH_THOUSAND \
    VYRA_BENCH_TEN_B(0)     \
    VYRA_BENCH_TEN_B(1)     \
    VYRA_BENCH_TEN_B(2)     \
    VYRA_BENCH_TEN_B(3)     \
    VYRA_BENCH_TEN_B(4)     \
    VYRA_BENCH_TEN_B(5)     \
    VYRA_BENCH_TEN_B(6)     \
    VYRA_BENCH_TEN_B(7)     \
    VYRA_BENCH_TEN_B(8)     \
    VYRA_BENCH_TEN_B(9)
