/*
 * Generates CMake text that registers one CTest test per check and sets its properties. Names,
 * paths and arguments pass through a bracket quoter, while the time limit and skip status are
 * worked out once and shared by the tests.
 */
#include "driver/ctest_include.hpp"

#include <algorithm>
#include <chrono>

#include "driver/formatted.hpp"
#include "driver/scheduler_state.hpp"

namespace vyra_driver {

std::string cmakeBracket(std::string_view text) {
    // The closing bracket must first appear where it is put, not inside the text.
    std::string equals;
    // Adds an equals sign until the closer fits. For a] the closer ]] is found at 1, not 2, so the
    // result is [=[a]]=]. Searching text and closer together catches such an overlap.
    for (;;) {
        const std::string close = "]" + equals + "]";
        if ((std::string(text) + close).find(close) == text.size())
            return std::string("[").append(equals).append("[").append(text).append(close);
        equals += "=";
    }
}

double ctestTimeoutSeconds(double check_timeout_seconds) {
    // Killing a server and writing the report take well under this.
    constexpr double report_margin = 10;
    // With min_start_limit at 10 s, a 5 s check gets 10 + 5 + 10 = 25 s and a 60 s one 130 s.
    const double start_limit =
        std::max(check_timeout_seconds, static_cast<double>(min_start_limit.count()));
    return start_limit + check_timeout_seconds + report_margin;
}

std::string ctestInclude(const std::vector<std::string>& names, const std::string& driver_path,
                         const std::vector<std::string>& server_argv, double timeout_seconds,
                         const std::string& label) {
    const std::string timeout = formatted("--timeout=%g", timeout_seconds);
    // The status the driver exits with and CTest's SKIP_RETURN_CODE must agree, so both come from
    // one constant.
    const std::string skip = formatted("--skip-exit-code=%d", ctest_skip_exit_code);
    const std::string properties =
        formatted(" TIMEOUT %g SKIP_RETURN_CODE %d", ctestTimeoutSeconds(timeout_seconds),
                  ctest_skip_exit_code);
    std::string text = "# Written by vyra_driver --ctest-include: one test per check.\n";
    for (const std::string& name : names) {
        text += "add_test(" + cmakeBracket(name) + " " + cmakeBracket(driver_path) + " " +
                cmakeBracket(timeout) + " " + cmakeBracket(skip) + " " +
                cmakeBracket("--name=" + name);
        // The server's arguments exactly, after the executable and a `--`.
        for (std::size_t i = 0; i < server_argv.size(); ++i)
            text += (i == 1 ? " -- " : " ") + cmakeBracket(server_argv[i]);
        // The loop writes -- only before a second element, so a lone executable gets it here.
        if (server_argv.size() == 1) text += " --";
        text += ")\n";
        text += "set_tests_properties(" + cmakeBracket(name) + " PROPERTIES LABELS " +
                cmakeBracket(label) + properties + ")\n";
    }
    return text;
}

}  // namespace vyra_driver
