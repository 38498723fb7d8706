// 200 checks for the driver's longest-first order: 194 trivial ones, then, last in registry
// order, 6 that take 1 s each.
#include <chrono>
#include <thread>

#include "runner/check_registration.hpp"
#include "trivial_checks.hpp"

// Must be defined before the lines below, since the VYRA_BENCH_TEN macros expand to it by name.
// The digits become strings joined to the prefix: (1, 9, 3) gives "bench.long_last.a quick 193".
#define VYRA_BENCH_TRIVIAL(a, b, c)                   \
    VYRA_CHECK("bench.long_last.a quick " #a #b #c) { \
        VYRA_TRY(vyra_runner::expect(true));          \
        return {};                                    \
    }
// The names run from 000 to 193: 100 checks for the first digit 0, 90 for the pairs 1, 0 to 1, 8,
// and four single ones.
VYRA_BENCH_TEN_B(0)
VYRA_BENCH_TEN_C(1, 0)
VYRA_BENCH_TEN_C(1, 1)
VYRA_BENCH_TEN_C(1, 2)
VYRA_BENCH_TEN_C(1, 3)
VYRA_BENCH_TEN_C(1, 4)
VYRA_BENCH_TEN_C(1, 5)
VYRA_BENCH_TEN_C(1, 6)
VYRA_BENCH_TEN_C(1, 7)
VYRA_BENCH_TEN_C(1, 8)
VYRA_BENCH_TRIVIAL(1, 9, 0)
VYRA_BENCH_TRIVIAL(1, 9, 1)
VYRA_BENCH_TRIVIAL(1, 9, 2)
VYRA_BENCH_TRIVIAL(1, 9, 3)
#undef VYRA_BENCH_TRIVIAL

#define VYRA_BENCH_LONG(n)                                    \
    VYRA_CHECK("bench.long_last.z slow " #n) {                \
        std::this_thread::sleep_for(std::chrono::seconds(1)); \
        return {};                                            \
    }
VYRA_BENCH_LONG(1)
VYRA_BENCH_LONG(2)
VYRA_BENCH_LONG(3)
VYRA_BENCH_LONG(4)
VYRA_BENCH_LONG(5)
VYRA_BENCH_LONG(6)
