#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vyra_runner {

// Fixed storage for the command line: every argument, the program name included, each with its
// terminating zero byte. A command line that does not fit is refused.
struct ArgumentArena {
    static constexpr std::size_t capacity = 8192;
    std::array<char, capacity> bytes{};
    std::size_t used = 0;
};

// What the command line selects. String views point into the arena that was parsed.
struct Options {
    bool listen = false;                        // "--listen=-": server mode
    std::optional<std::uint32_t> seed;          // "--seed=N"; no check reads it
    std::optional<std::string_view> cache_dir;  // "--cache-dir=PATH"; unused in terminal mode
    bool help = false;                          // "--help" or "-h": the usage, nothing run
    bool list = false;                          // "--list": the selected names, nothing run
    std::optional<std::string_view> filter;     // "--filter=PATTERNS": which checks run
};

// The options of an accepted command line, or the message of the fatal stop that refuses it.
class ParsedCommandLine {
public:
    ParsedCommandLine() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): returned as the options themselves
    ParsedCommandLine(const Options& options) : options_(options) {}
    static ParsedCommandLine refused(std::string_view message) {
        ParsedCommandLine parsed;
        parsed.refusal_ = message;
        return parsed;
    }

    bool has_value() const { return refusal_.empty(); }
    explicit operator bool() const { return has_value(); }
    const Options& operator*() const { return options_; }
    const Options* operator->() const { return &options_; }
    // The refusal's message; empty for an accepted command line.
    std::string_view error() const { return refusal_; }

private:
    Options options_;
    std::string_view refusal_;
};

inline constexpr std::string_view args_too_long_message = "unable to parse command line args";
inline constexpr std::string_view bad_seed_message = "unable to parse --seed command line argument";
inline constexpr std::string_view unrecognized_argument_message =
    "unrecognized command line argument";

// Copies argv into the arena and reads the arguments after the program name from left to right.
// On a refused command line returns the message of the fatal stop; the caller stops.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, ArgumentArena& arena);

// What "--help" writes on standard output.
std::string_view usageText();

// An unsigned 32-bit number: decimal, or binary / octal / hexadecimal after "0b" / "0o" / "0x"
// (the letter in either case). A single "_" may stand between two digits and is skipped; no
// sign, no empty digit string.
std::optional<std::uint32_t> parseSeed(std::string_view text);

}  // namespace vyra_runner
