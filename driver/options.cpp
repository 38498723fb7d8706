/*
 * Turns the driver's command line into an Options value or an error text, and holds the usage and
 * version texts. parseOptions copies the arguments into a writable argv, walks them with
 * getopt_long and passes numeric values to parseNumber, parseSeconds or parseShard, which return
 * nothing unless the whole text fits. The first bad argument ends the parse with a message and no
 * options. Rules that span several options, and the split of the server's own arguments at `--`,
 * are applied after the scan. getopt_long keeps its state in process-wide globals, so getopt_lock
 * is held for the whole parse.
 */
#include "driver/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>

namespace vyra_driver {

// Defaults and limits written here repeat values kept elsewhere: 300 s is the 300'000 ms of
// Options::timeout, and 3 to 255 is the range tested under opt_skip_exit_code. Change them
// together.
const char* const usage_text =
    "usage: vyra_driver [OPTION...] EXECUTABLE [OPTION...] [-- SERVER ARGUMENT...]\n"
    "Starts EXECUTABLE as a check server (with --listen=-, or with exactly the SERVER\n"
    "ARGUMENTs after --), lists its checks and runs them, each in a server that is replaced\n"
    "when a check crashes or runs out of time; the server is ended with its process group.\n"
    "Options go before or after EXECUTABLE.\n"
    "  -j N, --jobs=N        run checks in up to N servers at once (default 1)\n"
    "  --timeout=SECONDS     time limit for one check (default 300); a server has as long\n"
    "                        to start, at least 10 s\n"
    "  --index=I             run only the check with 0-based index I\n"
    "  --name=NAME           run only the check whose full name is exactly NAME\n"
    "  --filter=PATTERNS     run the checks whose full names match: * any run of characters,\n"
    "                        ? one, patterns separated by ':', exclusions from a pattern that\n"
    "                        starts with '-' on, '\\' before : - * ? \\ for the character\n"
    "                        itself (a:b:-c*); also GTEST_FILTER\n"
    "  --shard=I/N           run only part I (0-based) of N disjoint parts of the selection\n"
    "                        (also GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS)\n"
    "  --shuffle[=SEED]      run the checks in an order shuffled by SEED (printed when random)\n"
    "  --repeat=N            run the selection N times\n"
    "  --until-fail=N        run the selection up to N times, stopping after a failing round\n"
    "  --durations=K         after the summary, show the K slowest checks with their times\n"
    "  --fail-fast           after the first check that fails, crashes, times out, leaks or\n"
    "                        logs an error, start no other; the rest are reported as not run\n"
    "  --rerun-failed        run only the checks that did not pass in the last run (failed,\n"
    "                        crashed, timed out, leaked, logged an error or did not run) and\n"
    "                        those new since; with no record of one, run all\n"
    "  --record=FILE         keep the record of the last run in FILE (default: beside the\n"
    "                        executable, EXECUTABLE.last-run); checks start longest first by\n"
    "                        the times recorded there, new ones first\n"
    "  --junit=FILE          also write a JUnit XML report to FILE\n"
    "  --list                write the selected checks' full names to standard output, run none\n"
    "  --ctest-include=FILE  write a CTest file with one test per check, run none\n"
    "  --skip-exit-code=N    exit with N (3 to 255) when every check run was skipped and\n"
    "                        none leaked or logged an error (CTest's SKIP_RETURN_CODE)\n"
    "  --keep-daemons        leave running what a check left outside its server's process\n"
    "                        group (a daemon); by default the driver adopts and ends every\n"
    "                        descendant of a server when the server ends\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "Descriptors above 2 belong to the protocol: a check that writes or reads them, or\n"
    "silences the marks, ends its server at once and is reported as a crash saying so.\n"
    "A server that ends by itself where no check runs (after a check's reply, before the\n"
    "next one began, or as it exits with no check left) charges no check, is reported\n"
    "after the summary and in JUnit as the test case \"check server N\", and fails the run.\n"
    "On SIGINT, SIGTERM or SIGHUP nothing more starts, the servers end, the summary and\n"
    "the JUnit report are written (running checks as interrupted), and the driver dies by\n"
    "the signal; a second signal ends it at once.\n"
    "Everything but --list, --help and --version writes to standard error.\n"
    "Exit status: 0 when every check passed, none leaked or logged an error and no server\n"
    "ended where no check ran, 1 otherwise, 2 when the driver itself could not do its work.\n";

// VYRA_VERSION has to expand to a string literal, because it is joined with its neighbours at
// compile time.
const char* const version_text = "vyra_driver " VYRA_VERSION "\n";

namespace {

// Accepts plain decimal digits only. from_chars skips no blanks and takes no sign for an unsigned
// type, so " 4" and "-1" fail; "12x" stops before the end and fails on ptr != end; a value above
// 64 bits sets ec.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Fractions and exponents are accepted, so "0.5" gives 500 ms and "1e3" gives 1000 s. from_chars
// also reads "inf" and "nan", and a NaN would slip through both range comparisons, hence the
// isfinite test. The upper bound keeps the product at 1e10 ms at most, well inside long long.
std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 1e7)
        return std::nullopt;
    // Rounding up keeps a tiny positive limit from becoming zero: 0.0001 s is 0.1 ms and turns
    // into 1 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// Return values for options that have no short letter. They start at 256, above every character
// code, so none can collide with 'j', 'h', ':', '?' or the 1 that marks a plain argument.
enum LongOnly : int {
    opt_timeout = 256,
    opt_index,
    opt_name,
    opt_filter,
    opt_shard,
    opt_shuffle,
    opt_repeat,
    opt_until_fail,
    opt_junit,
    opt_list,
    opt_ctest_include,
    opt_version,
    opt_durations,
    opt_keep_daemons,
    opt_skip_exit_code,
    opt_fail_fast,
    opt_rerun_failed,
    opt_record,
};

// With a null flag pointer getopt_long returns the last field, which the switch in parseOptions
// selects on; a new option needs an entry here and a case there. The optional argument of
// --shuffle is read only after '=': in `--shuffle 7` the 7 is a plain argument and would be taken
// as the executable. The all-zero entry ends the table.
constexpr option long_options[] = {
    {"jobs", required_argument, nullptr, 'j'},
    {"timeout", required_argument, nullptr, opt_timeout},
    {"index", required_argument, nullptr, opt_index},
    {"name", required_argument, nullptr, opt_name},
    {"filter", required_argument, nullptr, opt_filter},
    {"shard", required_argument, nullptr, opt_shard},
    {"shuffle", optional_argument, nullptr, opt_shuffle},
    {"repeat", required_argument, nullptr, opt_repeat},
    {"until-fail", required_argument, nullptr, opt_until_fail},
    {"junit", required_argument, nullptr, opt_junit},
    {"list", no_argument, nullptr, opt_list},
    {"ctest-include", required_argument, nullptr, opt_ctest_include},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
    {"durations", required_argument, nullptr, opt_durations},
    {"keep-daemons", no_argument, nullptr, opt_keep_daemons},
    {"skip-exit-code", required_argument, nullptr, opt_skip_exit_code},
    {"fail-fast", no_argument, nullptr, opt_fail_fast},
    {"rerun-failed", no_argument, nullptr, opt_rerun_failed},
    {"record", required_argument, nullptr, opt_record},
    {nullptr, 0, nullptr, 0},
};

// getopt_long keeps its place in globals: one parse at a time.
std::mutex getopt_lock;

}  // namespace

// Splits at the first slash, so in "1/2/3" the count text is "2/3" and parseNumber refuses it.
// "2/4" gives index 2 of 4, while "4/4" and "0/0" give nothing because the index has to be below
// the count.
std::optional<Shard> parseShard(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto index = parseNumber(text.substr(0, slash));
    const auto count = parseNumber(text.substr(slash + 1));
    if (!index || !count || *count == 0 || *index >= *count) return std::nullopt;
    return Shard{static_cast<std::size_t>(*index), static_cast<std::size_t>(*count)};
}

// Runs in three steps: build argv, scan it with getopt_long, then settle the executable, the
// conflicts between options and the server's command line. For most options given twice the later
// value replaces the earlier one.
ParsedOptions parseOptions(const std::vector<std::string>& args) {
    Options options;
    // An error result carries no Options, so values gathered before the bad argument are dropped
    // and a caller cannot pick up a half-filled set.
    auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };

    // getopt_long wants writable char pointers, which the const args cannot give. The copies have
    // to be complete before their addresses are taken: growing storage afterwards could move the
    // strings and leave argv dangling.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back("vyra_driver");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    // The null ends argv as in main and is not an argument, which is why the count passed to
    // getopt_long is argv.size() - 1.
    argv.push_back(nullptr);

    // Kept until the function returns, since the loop and its error messages read optind and
    // optarg after each call.
    const std::lock_guard lock(getopt_lock);
    optind = 0;  // a fresh scan, as glibc documents
    opterr = 0;  // the driver words its own messages
    std::optional<std::uint64_t> rounds;
    std::optional<std::string> executable;
    // In argv (argv[0] is the program): the first argument not read yet. In this mode getopt
    // reads the arguments in order, so a `--` found there ended the options.
    std::size_t unread = 1;
    for (;;) {
        // "-": options anywhere, and every other argument handed back in order as 1, so that
        // options after the executable are the driver's too; a `--` ends them.
        const int c = getopt_long(static_cast<int>(argv.size() - 1), argv.data(), "-:j:h",
                                  long_options, nullptr);
        if (c == -1) break;
        // Advanced only when an argument was returned, so after the final -1 it still points at
        // the `--` that stopped the scan, or one past the last argument. A `--` taken as a value,
        // as in `--name --`, is already behind it and is not mistaken for the separator.
        unread = static_cast<std::size_t>(optind);
        // A missing value and an empty one look the same here; where the difference matters, as
        // for --shuffle, optarg itself is tested.
        const std::string_view value = optarg ? optarg : "";
        switch (c) {
            case 1:
                // Only one plain argument is allowed before `--`. In `vyra_driver exe foo` the
                // second one, foo, is refused instead of being passed on to the server.
                if (executable)
                    return fail("unexpected argument " + std::string(value) +
                                " after the executable; the server's arguments go after --, "
                                "as in: vyra_driver [OPTION...] " +
                                *executable + " -- --listen=- " + std::string(value));
                executable = std::string(value);
                break;
            case 'j': {
                const auto jobs = parseNumber(value);
                // The first test covers text that is not a number, and has to come first because
                // the other two read the value.
                if (!jobs || *jobs == 0 || *jobs > 256)
                    return fail("the number of jobs must be between 1 and 256");
                options.jobs = static_cast<std::size_t>(*jobs);
                break;
            }
            case opt_timeout: {
                const auto timeout = parseSeconds(value);
                if (!timeout) return fail("--timeout needs a positive number of seconds");
                options.timeout = *timeout;
                break;
            }
            case opt_index: {
                const auto index = parseNumber(value);
                if (!index) return fail("--index needs a 0-based check index");
                options.only_index = static_cast<std::size_t>(*index);
                break;
            }
            case opt_name:
                options.only_name = std::string(value);
                break;
            case opt_filter:
                if (value.empty()) return fail("--filter needs a pattern");
                options.filter = std::string(value);
                break;
            case opt_shard:
                options.shard = parseShard(value);
                if (!options.shard) return fail("--shard needs I/N with 0 <= I < N");
                break;
            case opt_shuffle:
                options.shuffle = true;
                // A bare --shuffle leaves the seed as it was, normally unset. `--shuffle=` has an
                // empty value, which parseNumber refuses.
                if (optarg) {
                    options.shuffle_seed = parseNumber(value);
                    if (!options.shuffle_seed) return fail("--shuffle needs a number as its seed");
                }
                break;
            case opt_repeat:
            case opt_until_fail:
                // Both options share the rounds field and differ only in until_fail, which is set
                // from c below.
                rounds = parseNumber(value);
                if (!rounds || *rounds == 0 || *rounds > 1'000'000)
                    return fail(std::string(c == opt_repeat ? "--repeat" : "--until-fail") +
                                " needs a number of rounds between 1 and 1000000");
                // --until-fail=1 leaves rounds at its default of 1, so until_fail is tested as
                // well. With --repeat=3 --until-fail=5, rounds is already 3 and the second option
                // is refused.
                if (options.rounds != 1 || options.until_fail)
                    return fail("give --repeat or --until-fail once");
                options.rounds = static_cast<std::size_t>(*rounds);
                options.until_fail = c == opt_until_fail;
                break;
            case opt_durations: {
                const auto count = parseNumber(value);
                if (!count || *count == 0 || *count > 1'000'000)
                    return fail("--durations needs a number of checks between 1 and 1000000");
                options.durations = static_cast<std::size_t>(*count);
                break;
            }
            case opt_skip_exit_code: {
                // 0, 1 and 2 already say passed, failed and the driver's own failure.
                const auto code = parseNumber(value);
                if (!code || *code < 3 || *code > 255)
                    return fail("--skip-exit-code needs an exit status between 3 and 255");
                options.skip_exit_code = static_cast<int>(*code);
                break;
            }
            case opt_fail_fast:
                options.fail_fast = true;
                break;
            case opt_rerun_failed:
                options.rerun_failed = true;
                break;
            case opt_record:
                if (value.empty()) return fail("--record needs a file name");
                options.record_path = std::string(value);
                break;
            case opt_junit:
                if (value.empty()) return fail("--junit needs a file name");
                options.junit_path = std::string(value);
                break;
            case opt_list:
                options.list_only = true;
                break;
            case opt_keep_daemons:
                options.keep_daemons = true;
                break;
            case opt_ctest_include:
                if (value.empty()) return fail("--ctest-include needs a file name");
                options.ctest_include_path = std::string(value);
                break;
            // Help and version return at once, so they work without an executable and later
            // arguments go unread. An error in an earlier argument is still reported first.
            case 'h':
                options.help = true;
                return {options, {}};
            case opt_version:
                options.version = true;
                return {options, {}};
            // Returned instead of '?' because of the ':' after the "-" in the option string. A
            // required value is taken from the next argument whatever it looks like, so it is
            // missing only when the option comes last, and optind - 1 is that option.
            case ':':
                // The option is named as it was typed.
                return fail(std::string(argv[optind - 1]) + " needs a value");
            default:
                return fail("unknown option: " + std::string(argv[optind - 1]) +
                            (executable ? "; the server's arguments go after --, as in: "
                                          "vyra_driver [OPTION...] " +
                                              *executable + " -- --listen=- " +
                                              std::string(argv[optind - 1])
                                        : std::string()));
        }
    }
    // After the `--`: the executable when none came before, then the server's arguments,
    // exactly as given.
    const bool separator = unread - 1 < args.size() && args[unread - 1] == "--";
    // unread counts in argv, which is one ahead of args, so args[unread - 1] is the `--` and
    // args.begin() + unread is what follows it. For {"-j2", "exe", "--", "--x"} unread stops at 3,
    // args[2] is `--` and rest starts at "--x".
    auto rest = separator ? args.begin() + static_cast<std::ptrdiff_t>(unread) : args.end();
    // In `-- exe --x` the executable is the first argument after the separator; rest moves past it
    // so that it is not also passed as an argument of its own.
    if (!executable && separator && rest != args.end()) executable = *rest++;
    if (!executable)
        return fail(
            "no executable given (vyra_driver [OPTION...] EXECUTABLE [-- SERVER ARGUMENT...]; "
            "vyra_driver --help lists the options)");
    // Conflicts are tested after the scan because options may come in any order.
    if (options.only_index && options.only_name) return fail("give --index or --name, not both");
    if ((options.only_index || options.only_name) && options.filter)
        return fail("give --index, --name or --filter, not more than one");

    // The executable is element 0, as in any argv. Without a `--` the server gets --listen=-
    // alone; with one it gets exactly what follows, even if that is nothing, and --listen=- is not
    // added.
    options.server_argv.push_back(*executable);
    if (separator)
        options.server_argv.insert(options.server_argv.end(), rest, args.end());
    else
        options.server_argv.emplace_back("--listen=-");
    return {options, {}};
}

}  // namespace vyra_driver
