// vyra_driver: runs the checks of a check server (vyra_check --listen=-) in one or more server
// processes and reports them in the runner's words, and as JUnit XML on request.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/ctest_include.hpp"
#include "driver/interrupt.hpp"
#include "driver/junit.hpp"
#include "driver/last_run.hpp"
#include "driver/live_display.hpp"
#include "driver/options.hpp"
#include "driver/outcome.hpp"
#include "driver/report_order.hpp"
#include "driver/scheduler.hpp"
#include "driver/selection.hpp"
#include "driver/server_process.hpp"

namespace {

using namespace vyra_driver;

constexpr int driver_failure = 2;

// Standard error carries the report; a failed write there is ignored, as the runner does.
void writeErr(const std::string& text) {
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

// Standard output carries --list, --help and --version, which a caller reads: a failed write
// there is the driver's failure.
bool writeOut(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written)
        writeErr(std::string("vyra_driver: cannot write to standard output: ") +
                 std::strerror(errno != 0 ? errno : EIO) + "\n");
    return written;
}

bool writeFile(const std::string& path, const std::string& text) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr;
    if (file) {
        written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        written = std::fclose(file) == 0 && written;
    }
    if (!written)
        writeErr("vyra_driver: cannot write " + path + ": " +
                 std::strerror(errno != 0 ? errno : EIO) + "\n");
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

// Build tools that spread shards ask a test program to touch this file, to show that it shards.
bool touchShardStatusFile() {
    const char* path = std::getenv("TEST_SHARD_STATUS_FILE");
    return !path || writeFile(path, "");
}

// Now in UTC as JUnit's timestamp attribute takes it: "2026-12-15T08:21:00"; the epoch when
// the clock cannot be read.
std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    // A year of more than 4 digits is the only text that would not fit.
    const bool read = now != static_cast<std::time_t>(-1) && ::gmtime_r(&now, &utc) != nullptr &&
                      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) != 0;
    return read ? text : "1970-01-01T00:00:00";
}

// The machine's name for the JUnit report; "localhost" when it has none.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// What the rounds of --repeat and --until-fail came to, after the summary.
std::string roundsText(const Options& options, const std::vector<std::size_t>& failed_rounds) {
    const std::string n = std::to_string(options.rounds);
    if (failed_rounds.empty()) return "All " + n + " rounds passed.\n";
    if (options.until_fail)
        return "Round " + std::to_string(failed_rounds.front()) +
               " failed; stopped there (--until-fail=" + n + ").\n";
    std::string list;
    for (const std::size_t r : failed_rounds)
        list += (list.empty() ? "" : ", ") + std::to_string(r);
    return std::to_string(failed_rounds.size()) + " of " + n + " rounds failed: " + list + ".\n";
}

// The executable as the record names it: its absolute path when it is given as a path.
std::string executablePath(const std::string& given) {
    if (given.find('/') == std::string::npos) return given;
    char* real = ::realpath(given.c_str(), nullptr);
    if (!real) return given;
    std::string path = real;
    std::free(real);
    return path;
}

// The last run's record as this run uses it: `last` is set when --rerun-failed and the order
// may draw on it.
struct RecordUse {
    std::string path;
    std::string executable;
    std::optional<LastRun> last;
};

// Reads the record and says what a run without a usable one does.
RecordUse readRecord(const Options& options) {
    RecordUse use;
    use.executable = executablePath(options.server_argv[0]);
    use.path = options.record_path ? *options.record_path : defaultRecordPath(use.executable);
    const ParsedLastRun parsed = loadLastRun(use.path);
    const std::string fallback = options.rerun_failed ? "running every selected check"
                                                      : "starting the checks in registry order";
    if (!parsed.run && !parsed.error.empty()) {
        writeErr("vyra_driver: the record " + use.path + " cannot be used (" + parsed.error +
                 "); " + fallback + ", and writing a new one\n");
    } else if (!parsed.run) {
        if (options.rerun_failed)
            writeErr("vyra_driver: no record of a last run in " + use.path +
                     "; running every selected check\n");
    } else if (parsed.run->executable != use.executable) {
        writeErr("vyra_driver: the record " + use.path + " is of another executable (" +
                 parsed.run->executable + "); " + fallback + "\n");
    } else {
        use.last = parsed.run;
    }
    return use;
}

// The checks to run in one round, picked from the listed names: the selection, its shard, under
// --rerun-failed what did not pass last time, in the round's own order under --shuffle (all
// rounds given by the one seed). `report_order` gets the order to report them in; the order to
// run them in, returned, starts the longest first when the record knows their times.
std::vector<std::size_t> chooseForRound(const Options& options, const RecordUse& record,
                                        std::size_t round, const std::vector<std::string>& names,
                                        std::vector<std::size_t>& report_order,
                                        std::string& error) {
    std::vector<std::size_t> selected = selectChecks(options, names, error);
    if (options.shard) selected = shardOf(selected, *options.shard);
    if (options.rerun_failed && record.last) {
        selected = notPassedLastTime(selected, names, *record.last);
        if (selected.empty() && round == 1)
            writeErr("vyra_driver: every selected check passed in the last run (" + record.path +
                     "); none to rerun\n");
    }
    if (options.shuffle && options.shuffle_seed)
        selected = shuffled(selected, *options.shuffle_seed + (round - 1));
    report_order = selected;
    // A shuffled order is the point of --shuffle: it stays.
    if (!options.shuffle && record.last) return longestFirst(selected, names, *record.last);
    return selected;
}

// --list and --ctest-include: the selection is listed, and no check runs.
int listChecks(const Options& options, const char* argv0) {
    std::vector<std::string> listed;
    const ChooseChecks choose = [&](const std::vector<std::string>& names, std::string& error) {
        std::vector<std::size_t> selected = selectChecks(options, names, error);
        if (options.shard) selected = shardOf(selected, *options.shard);
        for (const std::size_t i : selected)
            listed.push_back(names[i]);
        return std::vector<std::size_t>();
    };
    const RunRecord record = runChecks(options, choose, [](const CheckReport&, std::size_t) {});
    if (!record.error.empty()) {
        writeErr("vyra_driver: " + record.error + "\n");
        return driver_failure;
    }
    if (options.list_only || !options.ctest_include_path) {
        std::string text;
        for (const std::string& name : listed)
            text += name + "\n";
        return writeOut(text) ? 0 : driver_failure;
    }
    // CTest runs the tests from elsewhere: the server is named by its absolute path.
    std::vector<std::string> server_argv = options.server_argv;
    server_argv[0] = executablePath(server_argv[0]);
    const std::string text = ctestInclude(listed, ownPath(argv0), server_argv,
                                          static_cast<double>(options.timeout.count()) / 1000,
                                          baseName(options.server_argv[0]));
    return writeFile(*options.ctest_include_path, text) ? 0 : driver_failure;
}

// The outcomes of a round sorted into the order they were reported in.
void inReportOrder(std::vector<CheckReport>& outcomes, const std::vector<std::size_t>& order) {
    std::vector<std::size_t> place(order.empty() ? 0 : 1 + std::ranges::max(order), 0);
    for (std::size_t k = 0; k < order.size(); ++k)
        place[order[k]] = k;
    std::ranges::stable_sort(outcomes, {}, [&](const CheckReport& o) {
        return o.index < place.size() ? place[o.index] : order.size();
    });
}

// Runs the rounds, reporting each check as it ends, then the summary and the JUnit report.
int runRounds(const Options& options) {
    LiveDisplay display;
    // On a terminal, as in terminal mode, a check that passed shows only what it wrote.
    const auto write = [&](const CheckReport& o, std::size_t total) {
        const bool quiet = display.enabled() && o.verdict == CheckEnding::passed;
        std::string text = quiet ? std::string() : outcomeLine(o, total);
        text += o.server_stderr;
        if (!o.server_stderr.empty() && o.server_stderr.back() != '\n') text += '\n';
        if (!o.note.empty()) text += "[vyra_driver: " + o.note + "]\n";
        if (!text.empty()) display.write(text);
    };
    std::optional<ReportInOrder> in_order;
    std::size_t listed = 0;
    const auto report = [&](const CheckReport& o, std::size_t total) {
        listed = total;
        for (const CheckReport& due : in_order->finished(o))
            write(due, total);
    };
    const Tick tick = [&](std::size_t done, std::size_t total,
                          const std::vector<std::string>& running) {
        display.update(done, total, running);
    };

    const RecordUse record_use = readRecord(options);
    std::vector<std::string> names;
    std::vector<std::string> round_starts;
    std::vector<CheckReport> outcomes;
    std::vector<ServerEnd> server_ends;
    std::vector<std::size_t> failed_rounds;
    std::string error;
    for (std::size_t round = 1; round <= options.rounds; ++round) {
        round_starts.push_back(utcTimestamp());
        if (options.rounds > 1)
            writeErr("Round " + std::to_string(round) + "/" + std::to_string(options.rounds) +
                     "\n");
        display.start();
        std::vector<std::size_t> report_order;
        RunRecord record = runChecks(
            options,
            [&](const std::vector<std::string>& names, std::string& choose_error) {
                const auto run_order =
                    chooseForRound(options, record_use, round, names, report_order, choose_error);
                in_order.emplace(report_order);
                return run_order;
            },
            report, display.enabled() ? tick : Tick());
        if (in_order)
            for (const CheckReport& due : in_order->rest())
                write(due, listed);
        display.stop();
        inReportOrder(record.outcomes, report_order);
        if (!record.names.empty()) names = record.names;
        bool round_failed = !record.server_ends.empty();
        for (CheckReport& o : record.outcomes) {
            round_failed = round_failed || countsAsFailure(o);
            o.round = round;
            outcomes.push_back(std::move(o));
        }
        for (ServerEnd& end : record.server_ends) {
            end.round = round;
            server_ends.push_back(std::move(end));
        }
        if (interruptSignal() != 0) break;
        if (!record.error.empty()) {
            writeErr("vyra_driver: " + record.error + "\n");
            if (record.outcomes.empty()) return driver_failure;
            error = record.error;
            break;
        }
        if (round_failed) {
            failed_rounds.push_back(round);
            if (options.until_fail) break;
        }
    }

    if (!names.empty()) {
        const std::string problem = saveLastRun(record_use.path, [&](const LastRun& before) {
            return updatedLastRun(before, record_use.executable, names, outcomes);
        });
        if (!problem.empty())
            writeErr("vyra_driver: the record of this run was not kept: " + problem + "\n");
    }

    // An interrupted run counts the checks that started; the summary names those that were
    // running and counts those that never started.
    std::vector<CheckReport> counted;
    std::vector<std::string> running;
    std::size_t not_run = 0;
    const int interrupted_by = interruptSignal();
    for (const CheckReport& o : outcomes) {
        if (o.verdict == CheckEnding::interrupted) running.push_back(o.name);
        if (interrupted_by != 0 && o.verdict == CheckEnding::not_run && !o.ending.empty())
            ++not_run;
        else
            counted.push_back(o);
    }
    const vyra_runner::RunTotals totals = runTotals(counted);
    std::string summary(vyra_runner::summaryText(totals).view());
    // A server that ended where no check ran charges no check, and still fails the run.
    for (const ServerEnd& end : server_ends)
        summary += (options.rounds > 1 ? "Round " + std::to_string(end.round) + ": " : "") +
                   serverEndText(end) + ".\n";
    if (interrupted_by != 0) {
        summary += std::string("Interrupted by ") + signalName(interrupted_by) + "; " +
                   std::to_string(not_run) + (not_run == 1 ? " check was" : " checks were") +
                   " not run; running then: ";
        for (std::size_t i = 0; i < running.size(); ++i)
            summary += (i == 0 ? "" : ", ") + running[i];
        summary += running.empty() ? "none\n" : "\n";
    } else if (options.rounds > 1) {
        summary += roundsText(options, failed_rounds);
    }
    summary += durationsText(outcomes, options.durations);
    writeErr(summary);
    if (options.junit_path) {
        const JunitRun run{baseName(options.server_argv[0]), hostName(),          options.rounds,
                           std::move(round_starts),          std::move(outcomes), server_ends};
        if (!writeFile(*options.junit_path, junitReport(run))) return driver_failure;
    }
    if (!error.empty()) return driver_failure;
    const int status = server_ends.empty() ? vyra_runner::exitStatus(totals) : 1;
    const bool all_skipped = totals.checks != 0 && totals.skipped == totals.checks;
    if (status == 0 && all_skipped && options.skip_exit_code) return *options.skip_exit_code;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that dies while a request is on its way must not take the driver with it.
    (void)std::signal(SIGPIPE, SIG_IGN);

    const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        // One line that says what to do; --help has the rest.
        writeErr("vyra_driver: " + parsed.error + "\n");
        return driver_failure;
    }
    Options options = *parsed.options;
    if (options.help) return writeOut(usage_text) ? 0 : driver_failure;
    if (options.version) return writeOut(version_text) ? 0 : driver_failure;

    // What the environment says where the options say nothing: GoogleTest's sharding and
    // filter variables.
    if (!options.shard) {
        std::string error;
        options.shard = shardFromEnvironment(std::getenv("GTEST_SHARD_INDEX"),
                                             std::getenv("GTEST_TOTAL_SHARDS"), error);
        if (!error.empty()) {
            writeErr("vyra_driver: " + error + "\n");
            return driver_failure;
        }
    }
    if (!options.filter && !options.only_index && !options.only_name) {
        const char* filter = std::getenv("GTEST_FILTER");
        if (filter && *filter) options.filter = filter;
    }
    if (!touchShardStatusFile()) return driver_failure;

    // What a check leaves behind becomes the driver's to end (see endOrphans), and a signal
    // that interrupts the run is reported before the driver dies by it.
    (void)adoptOrphans();
    watchForInterrupts();
    const auto dieIfInterrupted = [](int status) {
        if (const int signal = interruptSignal(); signal != 0) dieBy(signal);
        return status;
    };
    if (options.list_only || options.ctest_include_path)
        return dieIfInterrupted(listChecks(options, argv[0]));
    if (options.shuffle && !options.shuffle_seed) {
        options.shuffle_seed = std::random_device()();
        writeErr("vyra_driver: shuffling with seed " + std::to_string(*options.shuffle_seed) +
                 " (--shuffle=" + std::to_string(*options.shuffle_seed) + " repeats this order)\n");
    }
    return dieIfInterrupted(runRounds(options));
}
