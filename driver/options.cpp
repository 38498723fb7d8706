#include "driver/options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vyra_driver {

const char* const usage_text =
    "usage: vyra_driver [OPTION...] EXECUTABLE [ARGUMENT...]\n"
    "Starts EXECUTABLE with its ARGUMENTs (by default --listen=-) as a check server,\n"
    "lists its checks and runs them, each in a server that is replaced when a check\n"
    "crashes or runs out of time.\n"
    "  -j N, -jN, --jobs=N  run checks in N servers at once (default 1)\n"
    "  --timeout=SECONDS     time limit for one check (default 300)\n"
    "  --index=I             run only the check with 0-based index I\n"
    "  --name=NAME           run only the check whose full name is exactly NAME\n"
    "  --junit=FILE          also write a JUnit XML report to FILE\n"
    "  --list                write the checks' full names to standard output, run none\n"
    "  --ctest-include=FILE  write a CTest file with one test per check, run none\n"
    "  -h, --help            show this text\n"
    "Exit status: 0 when every check passed and none leaked or logged an error,\n"
    "1 otherwise, 2 when the driver itself could not do its work.\n";

namespace {

std::optional<std::size_t> parseCount(std::string_view text) {
    std::size_t value = 0;
    const auto end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 1e7)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    Options options;
    auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        auto valueOf = [&](std::string_view prefix) -> std::optional<std::string_view> {
            if (!arg.starts_with(prefix)) return std::nullopt;
            return arg.substr(prefix.size());
        };
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("-")) break;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {options, {}};
        }
        if (arg == "--list") {
            options.list_only = true;
        } else if (arg.starts_with("-j") || arg.starts_with("--jobs=")) {
            // -j N, -jN (as make and ctest take it) or --jobs=N
            std::string_view text;
            if (arg == "-j") {
                if (++i == args.size()) return fail("-j needs a number");
                text = args[i];
            } else if (auto v = valueOf("--jobs=")) {
                text = *v;
            } else {
                text = arg.substr(2);
            }
            const auto jobs = parseCount(text);
            if (!jobs || *jobs == 0 || *jobs > 256)
                return fail("the number of jobs must be between 1 and 256");
            options.jobs = *jobs;
        } else if (auto v = valueOf("--timeout=")) {
            const auto timeout = parseSeconds(*v);
            if (!timeout) return fail("--timeout needs a positive number of seconds");
            options.timeout = *timeout;
        } else if (auto v = valueOf("--index=")) {
            const auto index = parseCount(*v);
            if (!index) return fail("--index needs a 0-based check index");
            options.only_index = index;
        } else if (auto v = valueOf("--name=")) {
            options.only_name = std::string(*v);
        } else if (auto v = valueOf("--junit=")) {
            if (v->empty()) return fail("--junit needs a file name");
            options.junit_path = std::string(*v);
        } else if (auto v = valueOf("--ctest-include=")) {
            if (v->empty()) return fail("--ctest-include needs a file name");
            options.ctest_include_path = std::string(*v);
        } else {
            return fail("unknown option: " + std::string(arg));
        }
    }
    if (i == args.size()) return fail("no executable given");
    if (options.only_index && options.only_name) return fail("give --index or --name, not both");
    options.server_argv.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (options.server_argv.size() == 1) options.server_argv.push_back("--listen=-");
    return {options, {}};
}

}  // namespace vyra_driver
