// Feeds arbitrary command lines to the runner's parser: the input, cut at its zero bytes, is the
// list of arguments after the program name. What the parser decides is compared with a plain
// reading of the same rules written here: the arena's limit, the three accepted arguments, and
// a seed read by std::from_chars once its underscores are checked and removed. An accepted seed
// text has the value the reference reads; a refused one is refused by both.

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/command_line.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::optional<std::uint32_t> referenceSeed(std::string_view text) {
    int base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
        if (letter == 'b') base = 2;
        if (letter == 'o') base = 8;
        if (letter == 'x') base = 16;
        if (base != 10) text.remove_prefix(2);
    }
    // Underscores only singly and between digits; then they are dropped.
    if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
    if (text.find("__") != std::string_view::npos) return std::nullopt;
    std::string digits;
    for (const char c : text) {
        if (c != '_') digits += c;
    }
    // from_chars reads no sign for an unsigned type and reports a value beyond 32 bits.
    std::uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// The rules read plainly: what the parser must return for these arguments.
vyra_runner::ParsedCommandLine referenceParse(const std::vector<std::string>& args) {
    std::size_t bytes = 0;
    for (const std::string& arg : args)
        bytes += arg.size() + 1;
    if (bytes > vyra_runner::ArgumentArena::capacity)
        return vyra_runner::ParsedCommandLine::refused(vyra_runner::args_too_long_message);
    vyra_runner::Options options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--listen=-") {
            options.listen = true;
        } else if (arg.substr(0, 7) == "--seed=") {
            options.seed = referenceSeed(arg.substr(7));
            if (!options.seed)
                return vyra_runner::ParsedCommandLine::refused(vyra_runner::bad_seed_message);
        } else if (arg.substr(0, 11) == "--cache-dir") {
            if (arg.size() > 11 && arg[11] == '=') options.cache_dir = arg.substr(12);
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg.substr(0, 9) == "--filter=") {
            options.filter = arg.substr(9);
        } else {
            return vyra_runner::ParsedCommandLine::refused(
                vyra_runner::unrecognized_argument_message);
        }
    }
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The arguments as the kernel hands them over: zero-terminated, so none holds a zero byte.
    std::vector<std::string> args{"vyra_check"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());

    static vyra_runner::ArgumentArena arena;
    const auto parsed =
        vyra_runner::parseCommandLine(static_cast<int>(argv.size()), argv.data(), arena);
    const auto expected = referenceParse(args);

    require(parsed.has_value() == expected.has_value());
    if (!parsed) {
        require(parsed.error() == expected.error());
        return 0;
    }
    require(parsed->listen == expected->listen);
    require(parsed->seed == expected->seed);
    require(parsed->cache_dir == expected->cache_dir);
    require(parsed->help == expected->help);
    require(parsed->list == expected->list);
    require(parsed->filter == expected->filter);
    // The views point into the arena, which holds the arguments as they came.
    if (parsed->cache_dir) {
        const char* begin = arena.bytes.data();
        require(parsed->cache_dir->data() >= begin &&
                parsed->cache_dir->data() + parsed->cache_dir->size() <= begin + arena.used);
    }

    // Each seed text alone, straight to the seed reader.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::string_view(args[i]).substr(0, 7) == "--seed=") {
            const std::string_view text = std::string_view(args[i]).substr(7);
            require(vyra_runner::parseSeed(text) == referenceSeed(text));
        }
    }
    return 0;
}
