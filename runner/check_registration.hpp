#pragma once

// Checks defined beside the code they check, without a table:
//
//     VYRA_CHECK("mylib.test.Parser: empty input is an error") {
//         VYRA_TRY(vyra_runner::expect(!parse("")));
//         return {};
//     }
//
// defines the body and registers it under its full name before `main` runs.
// registeredChecks() gives every registered check in byte order of the full names: the same
// order on every build, whatever the order of linking or of static initialisation.

#include <span>
#include <string_view>

#include "runner/check.hpp"

namespace vyra_runner {

// The static object VYRA_CHECK defines for each check. Registration links it into one list and
// allocates nothing, so it is safe in any order of static initialisation.
class CheckRegistration {
public:
    CheckRegistration(std::string_view name, CheckBody body) noexcept;
    CheckRegistration(const CheckRegistration&) = delete;
    CheckRegistration& operator=(const CheckRegistration&) = delete;

private:
    friend std::span<const Check> registeredChecks();
    Check check_;
    const CheckRegistration* next_;
};

// The registered checks, sorted by full name. Call it in `main` or later, not before.
std::span<const Check> registeredChecks();

}  // namespace vyra_runner

#define VYRA_CHECK_CONCAT_INNER_(a, b) a##b
#define VYRA_CHECK_CONCAT_(a, b) VYRA_CHECK_CONCAT_INNER_(a, b)
#define VYRA_CHECK_DEFINE_(full_name, body)                                            \
    static ::vyra_runner::Result body();                                               \
    [[maybe_unused]] static const ::vyra_runner::CheckRegistration VYRA_CHECK_CONCAT_( \
        body, _registration){full_name, body};                                         \
    static ::vyra_runner::Result body()

// Defines a check body (a function returning vyra_runner::Result) registered under
// `full_name`, "module.test.title"; the braces of the body follow.
#define VYRA_CHECK(full_name) \
    VYRA_CHECK_DEFINE_(full_name, VYRA_CHECK_CONCAT_(vyra_check_, __COUNTER__))
