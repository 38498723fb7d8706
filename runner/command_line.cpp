/*
 * Parses the runner's arguments into Options and supplies the usage text. parseCommandLine first
 * copies all of argv into the caller's arena and then walks the copies, so option texts are taken
 * from the arena and not from argv. The first argument it cannot accept ends parsing with a
 * refusal, and a repeated option takes its later value.
 */
#include "runner/command_line.hpp"

#include <cstring>

namespace vyra_runner {
namespace {

constexpr std::string_view listen_argument = "--listen=-";
constexpr std::string_view seed_prefix = "--seed=";
constexpr std::string_view cache_dir_prefix = "--cache-dir";
constexpr std::string_view filter_prefix = "--filter=";

// The value of one digit character in the given base, or nothing.
std::optional<std::uint32_t> digitValue(char c, std::uint32_t base) {
    std::uint32_t value;
    if (c >= '0' && c <= '9') {
        value = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
        value = static_cast<std::uint32_t>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'Z') {
        value = static_cast<std::uint32_t>(c - 'A') + 10;
    } else {
        return std::nullopt;
    }
    // Letters are valued up to 35 first, so this one test serves every base: 'f' is 15, accepted
    // in base 16 and refused in base 10.
    if (value >= base) return std::nullopt;
    return value;
}

// Copies every argument with its zero byte into the arena, one after another. Returns false
// when they do not all fit.
bool copyIntoArena(int argc, const char* const* argv, ArgumentArena& arena) {
    arena.used = 0;
    for (int i = 0; i < argc; ++i) {
        const std::size_t length = std::strlen(argv[i]) + 1;  // with the zero byte
        // Comparing with the space left avoids a sum that could overflow; used never exceeds the
        // arena's size, so the subtraction cannot wrap.
        if (length > arena.bytes.size() - arena.used) return false;
        std::memcpy(arena.bytes.data() + arena.used, argv[i], length);
        arena.used += length;
    }
    return true;
}

}  // namespace

// Strips a base prefix if there is one, then builds the value digit by digit: "0x1_F" becomes 1 *
// 16 + 15 = 31. Signs, spaces and other characters give nothing.
std::optional<std::uint32_t> parseSeed(std::string_view text) {
    std::uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'b':
            case 'B':
                base = 2;
                break;
            case 'o':
            case 'O':
                base = 8;
                break;
            case 'x':
            case 'X':
                base = 16;
                break;
            // A leading zero alone does not change the base, so "010" is ten.
            default:
                break;
        }
        if (base != 10) text.remove_prefix(2);
    }
    // Catches an empty seed and also a bare prefix such as "0x".
    if (text.empty()) return std::nullopt;

    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The prefix is already gone, so "0x_1" is refused like "_1". Testing i == 0 first keeps
        // text[i - 1] in range.
        if (text[i] == '_') {
            // Only between two digits: not first, not last, not after another "_".
            if (i == 0 || i + 1 == text.size() || text[i - 1] == '_') return std::nullopt;
            continue;
        }
        const std::optional<std::uint32_t> digit = digitValue(text[i], base);
        if (!digit) return std::nullopt;
        value = value * base + *digit;
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text.
        // 4294967295 is accepted and 4294967296 refused.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, ArgumentArena& arena) {
    if (!copyIntoArena(argc, argv, arena)) return ParsedCommandLine::refused(args_too_long_message);

    Options options;
    std::size_t offset = 0;
    for (int i = 0; i < argc; ++i) {
        // The zero byte copied with each argument ends this view, and the offset then steps over
        // it to the next argument.
        const std::string_view arg(arena.bytes.data() + offset);
        offset += arg.size() + 1;
        // Skipped only after the offset has moved past it; otherwise the next turn would read the
        // program name again.
        if (i == 0) continue;  // the program name

        if (arg == listen_argument) {
            options.listen = true;
        } else if (arg.starts_with(seed_prefix)) {
            const std::optional<std::uint32_t> seed = parseSeed(arg.substr(seed_prefix.size()));
            if (!seed) return ParsedCommandLine::refused(bad_seed_message);
            options.seed = seed;
        } else if (arg.starts_with(cache_dir_prefix)) {
            // The prefix has no '=', so a bare "--cache-dir" is accepted and sets nothing; a value
            // is taken only from the same argument, after '='.
            const std::string_view rest = arg.substr(cache_dir_prefix.size());
            if (rest.starts_with('=')) options.cache_dir = rest.substr(1);
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg.starts_with(filter_prefix)) {
            options.filter = arg.substr(filter_prefix.size());
        } else {
            return ParsedCommandLine::refused(unrecognized_argument_message);
        }
    }
    return options;
}

// The adjacent literals join into one string with static storage, so the returned view stays valid
// for the whole run.
std::string_view usageText() {
    return "usage: CHECKS [--filter=PATTERNS] [--list] [--seed=N]\n"
           "       CHECKS --listen=-\n"
           "\n"
           "Runs the checks of this executable one after another and writes one line per check\n"
           "and a summary to standard error. Exit status: 0 when every check passed (or was\n"
           "skipped) and none leaked memory or logged an error, 1 otherwise, 2 when the filter\n"
           "selects no check.\n"
           "\n"
           "  --filter=PATTERNS  run only the checks whose full names match: patterns separated\n"
           "                     by ':', '*' any run of characters, '?' any one; from the first\n"
           "                     pattern that starts with '-' on, the patterns exclude; '\\'\n"
           "                     makes the next character ordinary ('\\:' for a ':' in a name)\n"
           "  --list             write the selected checks' full names to standard output, one\n"
           "                     a line, and run none\n"
           "  --seed=N           the suite's random seed (decimal, 0x, 0o or 0b)\n"
           "  --listen=-         serve the checks to a build driver (vyra_driver) over standard\n"
           "                     input and output\n"
           "  -h, --help         this text\n";
}

}  // namespace vyra_runner
