#pragma once

// The assertion API of check bodies: error results, the two primitives and VYRA_TRY.

#include <cstdint>
#include <source_location>
#include <string_view>
#if __has_include(<expected>)
#include <expected>
#endif

namespace vyra_runner {

// A named value that a check returns instead of success; the runner prints its name.
struct ErrorResult {
    std::string_view name;
    friend constexpr bool operator==(ErrorResult, ErrorResult) = default;
};

inline constexpr ErrorResult TestUnexpectedResult{"TestUnexpectedResult"};
inline constexpr ErrorResult TestExpectedApproxEqAbs{"TestExpectedApproxEqAbs"};
// An exception left the check's body; the runner names its type and what().
inline constexpr ErrorResult UncaughtException{"UncaughtException"};
// Marks a check as skipped rather than failed.
inline constexpr ErrorResult SkipCheck{"SkipCheck"};

// What a check and its helpers return: success, or the error result that ends the check.
// `return {};` is a success, `return SkipCheck;` (or any ErrorResult) an error. The type is the
// runner's own rather than std::expected<void, ErrorResult>, which libstdc++ 12 offers to GCC
// only, so that checks read and compile the same with every compiler; it has the members of
// std::expected that checks use (operator bool, has_value, error), and where <expected> has
// std::unexpected, `return std::unexpected(SkipCheck);` keeps working too.
class [[nodiscard]] Result {
public:
    constexpr Result() noexcept = default;
    // NOLINTNEXTLINE(google-explicit-constructor): an error result converts, as with std::expected
    constexpr Result(ErrorResult error) noexcept : error_(error), failed_(true) {}
#if defined(__cpp_lib_expected)
    template <typename E>
    // NOLINTNEXTLINE(google-explicit-constructor): as std::expected takes std::unexpected
    constexpr Result(const std::unexpected<E>& error) noexcept
        : Result(ErrorResult(error.error())) {}
#endif

    constexpr bool has_value() const noexcept {
        return !failed_;
    }
    constexpr explicit operator bool() const noexcept {
        return !failed_;
    }
    // The error result; only meaningful when there is one.
    constexpr ErrorResult error() const noexcept {
        return error_;
    }

    friend constexpr bool operator==(Result, Result) = default;

private:
    ErrorResult error_{};
    bool failed_ = false;
};

// Records the location that called it (its return address, and the column of the call) as
// one entry of the running check's error return trace.
// (clang 14 has no std::source_location with libstdc++ 12, but the builtin it is made of.)
#if defined(__cpp_lib_source_location)
[[gnu::noinline]] void noteErrorReturn(
    std::uint_least32_t column = std::source_location::current().column());
#else
[[gnu::noinline]] void noteErrorReturn(std::uint_least32_t column = __builtin_COLUMN());
#endif

// Success when the condition holds, otherwise TestUnexpectedResult. Writes nothing.
Result expect(bool condition);
// Success when expected == actual, or neither is NaN and |expected - actual| <= tolerance;
// otherwise writes "actual A, not within absolute tolerance T of expected E" and returns
// TestExpectedApproxEqAbs.
Result expectApproxEqAbs(double expected, double actual, double tolerance);
Result expectApproxEqAbs(float expected, float actual, float tolerance);

}  // namespace vyra_runner

// Evaluates a Result-returning expression and passes an error result on to the caller,
// recording this location in the error return trace.
#define VYRA_TRY(...)                                                   \
    do {                                                                \
        if (auto vyra_try_result_ = (__VA_ARGS__); !vyra_try_result_) { \
            ::vyra_runner::noteErrorReturn();                           \
            return vyra_try_result_.error();                            \
        }                                                               \
    } while (false)
