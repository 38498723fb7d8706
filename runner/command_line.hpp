#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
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
};

inline constexpr std::string_view args_too_long_message = "unable to parse command line args";
inline constexpr std::string_view bad_seed_message = "unable to parse --seed command line argument";
inline constexpr std::string_view unrecognized_argument_message =
    "unrecognized command line argument";

// Copies argv into the arena and reads the arguments after the program name from left to right.
// On a refused command line returns the message of the fatal stop; the caller stops.
std::expected<Options, std::string_view> parseCommandLine(int argc, const char* const* argv,
                                                          ArgumentArena& arena);

// An unsigned 32-bit number: decimal, or binary / octal / hexadecimal after "0b" / "0o" / "0x"
// (the letter in either case). A single "_" may stand between two digits and is skipped; no
// sign, no empty digit string.
std::optional<std::uint32_t> parseSeed(std::string_view text);

}  // namespace vyra_runner
