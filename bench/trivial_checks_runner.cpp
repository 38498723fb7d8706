// 1,000 trivial checks for vyra's runner (vyra::runner_main); with VYRA_BENCH_NO_CHECKS, none,
// for the cost of the executable around them.
#include "runner/check_registration.hpp"
#include "trivial_checks.hpp"

#if !defined(VYRA_BENCH_NO_CHECKS)
#define VYRA_BENCH_TRIVIAL(a, b, c)               \
    VYRA_CHECK("bench.trivial.check " #a #b #c) { \
        VYRA_TRY(vyra_runner::expect(true));      \
        return {};                                \
    }
VYRA_BENCH_THOUSAND
#endif
