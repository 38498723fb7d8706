#include "driver/ctest_include.hpp"

#include "driver/formatted.hpp"

namespace vyra_driver {

std::string cmakeBracket(std::string_view text) {
    // The closing bracket must first appear where it is put, not inside the text.
    std::string equals;
    for (;;) {
        const std::string close = "]" + equals + "]";
        if ((std::string(text) + close).find(close) == text.size())
            return std::string("[").append(equals).append("[").append(text).append(close);
        equals += "=";
    }
}

std::string ctestInclude(const std::vector<std::string>& names, const std::string& driver_path,
                         const std::vector<std::string>& server_argv, double timeout_seconds,
                         const std::string& label) {
    const std::string timeout = formatted("--timeout=%g", timeout_seconds);
    std::string text = "# Written by vyra_driver --ctest-include: one test per check.\n";
    for (const std::string& name : names) {
        text += "add_test(" + cmakeBracket(name) + " " + cmakeBracket(driver_path) + " " +
                cmakeBracket(timeout) + " " + cmakeBracket("--name=" + name);
        // The server's arguments exactly, after the executable and a `--`.
        for (std::size_t i = 0; i < server_argv.size(); ++i)
            text += (i == 1 ? " -- " : " ") + cmakeBracket(server_argv[i]);
        if (server_argv.size() == 1) text += " --";
        text += ")\n";
        text += "set_tests_properties(" + cmakeBracket(name) + " PROPERTIES LABELS " +
                cmakeBracket(label) + ")\n";
    }
    return text;
}

}  // namespace vyra_driver
