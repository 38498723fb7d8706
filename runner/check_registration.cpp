#include "runner/check_registration.hpp"

#include <algorithm>
#include <vector>

namespace vyra_runner {
namespace {

// The head of the list. Constant-initialised, so it is null before any registration runs.
constinit const CheckRegistration* g_first_registration = nullptr;

}  // namespace

CheckRegistration::CheckRegistration(std::string_view name, CheckBody body) noexcept
    : check_{name, body}, next_(g_first_registration) {
    g_first_registration = this;
}

std::span<const Check> registeredChecks() {
    static const std::vector<Check> sorted = [] {
        std::vector<Check> checks;
        for (const CheckRegistration* r = g_first_registration; r != nullptr; r = r->next_)
            checks.push_back(r->check_);
        std::ranges::stable_sort(checks, {}, &Check::name);
        return checks;
    }();
    return sorted;
}

}  // namespace vyra_runner
