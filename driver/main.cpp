// vyra_driver: runs the checks of a check server (vyra_check --listen=-) in one or more server
// processes and reports them in the runner's words, and as JUnit XML on request.

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "driver/ctest_include.hpp"
#include "driver/junit.hpp"
#include "driver/options.hpp"
#include "driver/outcome.hpp"
#include "driver/scheduler.hpp"

namespace {

using namespace vyra_driver;

constexpr int driver_failure = 2;

void writeErr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) writeErr("vyra_driver: cannot write " + path + "\n");
    return static_cast<bool>(out);
}

// Whether everything written to standard output reached it (a full disk, a closed pipe);
// says so on standard error when not.
bool standardOutputWritten() {
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
    if (!written) writeErr("vyra_driver: cannot write to standard output\n");
    return written;
}

std::string ownPath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(argv0);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    // A server that dies while a request is on its way must not take the driver with it.
    ::signal(SIGPIPE, SIG_IGN);

    const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        writeErr("vyra_driver: " + parsed.error + "\n" + usage_text);
        return driver_failure;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::fputs(usage_text, stdout);
        return standardOutputWritten() ? 0 : driver_failure;
    }

    const bool list_only = options.list_only || options.ctest_include_path.has_value();
    const RunRecord record =
        runChecks(options, list_only, [](const CheckOutcome& o, std::size_t total) {
            std::string text = outcomeLine(o, total);
            text += o.server_stderr;
            if (!o.server_stderr.empty() && o.server_stderr.back() != '\n') text += '\n';
            writeErr(text);
        });

    if (!record.error.empty()) {
        writeErr("vyra_driver: " + record.error + "\n");
        if (record.outcomes.empty()) return driver_failure;
    }
    if (options.list_only) {
        for (const std::string& name : record.names)
            std::cout << name << '\n';
        std::cout.flush();
        if (!standardOutputWritten()) return driver_failure;
        return record.error.empty() ? 0 : driver_failure;
    }
    if (options.ctest_include_path) {
        // CTest runs the tests from elsewhere: the server is named by its absolute path.
        std::vector<std::string> server_argv = options.server_argv;
        if (server_argv[0].find('/') != std::string::npos) {
            if (char* real = ::realpath(server_argv[0].c_str(), nullptr)) {
                server_argv[0] = real;
                std::free(real);
            }
        }
        const std::string text = ctestInclude(record.names, ownPath(argv[0]), server_argv,
                                              static_cast<double>(options.timeout.count()) / 1000,
                                              baseName(options.server_argv[0]));
        return writeFile(*options.ctest_include_path, text) ? 0 : driver_failure;
    }

    writeErr(summaryText(record.outcomes));
    if (options.junit_path &&
        !writeFile(*options.junit_path,
                   junitReport(baseName(options.server_argv[0]), record.outcomes)))
        return driver_failure;
    if (!record.error.empty()) return driver_failure;
    return exitStatus(record.outcomes);
}
