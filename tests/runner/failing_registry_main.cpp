// A test-only registry for the runner: passing, failing, skipped and passing again, so one run
// shows every outcome line, the failure message and a failing summary.
#include <array>

#include "runner/check.hpp"
#include "runner/entry.hpp"

namespace {

using vyra_runner::Result;

Result passesFirst() {
    VYRA_TRY(vyra_runner::expect(true));
    return {};
}

// Stops at the first failing assertion: the second message must never appear.
Result failsInApprox() {
    VYRA_TRY(vyra_runner::expectApproxEqAbs(1.0, 1.0, 1e-10));
    VYRA_TRY(vyra_runner::expectApproxEqAbs(1.0, 1.5, 0.25));
    VYRA_TRY(vyra_runner::expectApproxEqAbs(2.0, 9.0, 1.0));
    return {};
}

Result failsInExpect() {
    VYRA_TRY(vyra_runner::expect(1 + 1 == 3));
    return {};
}

Result skips() {
    return std::unexpected(vyra_runner::SkipCheck);
}

Result passesLast() {
    VYRA_TRY(vyra_runner::expectApproxEqAbs(0.0, -0.0, 0.0));
    return {};
}

constexpr std::array<vyra_runner::Check, 5> registry_table{{
    {"fixture.test.passes first", passesFirst},
    {"fixture.test.fails in expectApproxEqAbs", failsInApprox},
    {"fixture.test.fails in expect", failsInExpect},
    {"fixture.test.skips", skips},
    {"fixture.test.passes last", passesLast},
}};

}  // namespace

int main(int argc, char** argv) {
    return vyra_runner::runMain(argc, argv, registry_table);
}
