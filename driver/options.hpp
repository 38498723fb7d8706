#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyra_driver {

// One of `count` disjoint parts of the selected checks.
struct Shard {
    std::size_t index = 0;  // below count
    std::size_t count = 1;
    friend bool operator==(const Shard&, const Shard&) = default;
};

struct Options {
    std::vector<std::string> server_argv;  // the executable and its arguments
    std::size_t jobs = 1;
    std::chrono::milliseconds timeout{300'000};  // per check, and for a server's start
    std::optional<std::size_t> only_index;
    std::optional<std::string> only_name;
    std::optional<std::string> filter;  // patterns as --filter takes them
    std::optional<Shard> shard;         // from --shard, else from the environment
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;  // chosen at random when shuffle and unset
    std::size_t rounds = 1;                     // --repeat or --until-fail
    bool until_fail = false;
    bool fail_fast = false;     // start no check after the first that counts against the run
    bool rerun_failed = false;  // run only what did not pass in the last run
    std::optional<std::string> record_path;  // the last run's record; else beside the executable
    std::size_t durations = 0;  // how many of the slowest checks to show after the summary
    std::optional<std::string> junit_path;
    std::optional<std::string> ctest_include_path;
    // The exit status of a run in which every check was skipped and nothing else counted
    // against it; CTest's SKIP_RETURN_CODE reads it.
    std::optional<int> skip_exit_code;
    bool list_only = false;
    bool keep_daemons = false;  // leave running what a check left outside its server's group
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

// Reads the driver's command line (without argv[0]) with getopt_long: options first, then the
// executable and its arguments. The server gets --listen=- before the arguments unless they
// hold it already, or they follow a `--` after the executable, which gives them exactly.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// --shard=I/N as "I/N"; nothing when it is not two numbers with I below N.
std::optional<Shard> parseShard(std::string_view text);

extern const char* const usage_text;
// "vyra_driver 0.1.0\n", the project's version.
extern const char* const version_text;

}  // namespace vyra_driver
