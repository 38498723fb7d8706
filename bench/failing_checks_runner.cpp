// 100 checks for the cost of a failure: with VYRA_BENCH_FAILING each fails in a VYRA_EXPECT
// (and so writes its message and a symbolized error return trace), without it each passes.
#include "runner/check_registration.hpp"
#include "trivial_checks.hpp"

namespace {

int answer(int seed) {
    return seed * 2;
}

}  // namespace

#if defined(VYRA_BENCH_FAILING)
#define VYRA_BENCH_EXPECTED 1
#else
#define VYRA_BENCH_EXPECTED 0
#endif

#define VYRA_BENCH_TRIVIAL(a, b, c)                    \
    VYRA_CHECK("bench.failure.check " #a #b #c) {      \
        VYRA_EXPECT(answer(0) == VYRA_BENCH_EXPECTED); \
        return {};                                     \
    }
VYRA_BENCH_TEN_B(0)
