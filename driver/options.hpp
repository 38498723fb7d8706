#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vyra_driver {

struct Options {
    std::vector<std::string> server_argv;  // the executable and its arguments
    std::size_t jobs = 1;
    std::chrono::milliseconds timeout{300'000};  // per check, and for a server's start
    std::optional<std::size_t> only_index;
    std::optional<std::string> only_name;
    std::optional<std::string> junit_path;
    std::optional<std::string> ctest_include_path;
    bool list_only = false;
    bool help = false;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParsedOptions parseOptions(const std::vector<std::string>& args);

extern const char* const usage_text;

}  // namespace vyra_driver
