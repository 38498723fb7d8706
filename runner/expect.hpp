#pragma once

// The assertion API of check bodies: error results, the two primitives and VYRA_TRY.

#include <cstdint>
#include <expected>
#include <source_location>
#include <string_view>

namespace vyra_runner {

// A named value that a check returns instead of success; the runner prints its name.
struct ErrorResult {
    std::string_view name;
    friend constexpr bool operator==(ErrorResult, ErrorResult) = default;
};

inline constexpr ErrorResult TestUnexpectedResult{"TestUnexpectedResult"};
inline constexpr ErrorResult TestExpectedApproxEqAbs{"TestExpectedApproxEqAbs"};
// Marks a check as skipped rather than failed.
inline constexpr ErrorResult SkipCheck{"SkipCheck"};

using Result = std::expected<void, ErrorResult>;

// Records the location that called it (its return address, and the column of the call) as
// one entry of the running check's error return trace.
[[gnu::noinline]] void noteErrorReturn(
    std::uint_least32_t column = std::source_location::current().column());

// Success when the condition holds, otherwise TestUnexpectedResult. Writes nothing.
[[nodiscard]] Result expect(bool condition);
// Success when expected == actual, or neither is NaN and |expected - actual| <= tolerance;
// otherwise writes "actual A, not within absolute tolerance T of expected E" and returns
// TestExpectedApproxEqAbs.
[[nodiscard]] Result expectApproxEqAbs(double expected, double actual, double tolerance);
[[nodiscard]] Result expectApproxEqAbs(float expected, float actual, float tolerance);

}  // namespace vyra_runner

// Evaluates a Result-returning expression and passes an error result on to the caller,
// recording this location in the error return trace.
#define VYRA_TRY(...)                                                   \
    do {                                                                \
        if (auto vyra_try_result_ = (__VA_ARGS__); !vyra_try_result_) { \
            ::vyra_runner::noteErrorReturn();                           \
            return std::unexpected(vyra_try_result_.error());           \
        }                                                               \
    } while (false)
