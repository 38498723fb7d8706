/*
 * Keeps the last run's endings and times as lines of text, merges new outcomes into them, and
 * picks or orders checks by them. The driver calls loadLastRun before its rounds, gives the result
 * to notPassedLastTime and longestFirst, and afterwards calls saveLastRun with updatedLastRun as
 * the update. lastRunText and parseLastRun mirror each other and must change together. File access
 * takes a flock, so drivers that share a record take turns rewriting it.
 */
#include "driver/last_run.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "driver/formatted.hpp"

namespace vyra_driver {
namespace {

constexpr std::string_view first_line = "vyra_driver last run 1";
constexpr std::string_view executable_key = "executable ";

struct EndingWord {
    CheckEnding ending;
    std::string_view word;
};
// Read both ways: wordOf writes the word and parseLastRun looks it up. A word must hold no space,
// because a check's line is split at its first space.
constexpr EndingWord ending_words[] = {
    {CheckEnding::passed, "passed"},
    {CheckEnding::skipped, "skipped"},
    {CheckEnding::failed, "failed"},
    {CheckEnding::not_run, "not-run"},
};

// crashed and timed_out are recorded as failed (endingOf).
std::string_view wordOf(CheckEnding ending) {
    for (const EndingWord& w : ending_words)
        if (w.ending == ending) return w.word;
    return "failed";
}

// A name may hold anything but must stay on its line.
std::string escaped(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // The backslash is doubled so that unescaped can tell a line feed from a name that really
        // holds a backslash and an n: the first is written as \n, the second as \\n.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else
            return std::nullopt;
    }
    return out;
}

CheckEnding endingOf(const CheckReport& o) {
    // Tested before countsAsFailure, so that a check that did not run stays apart from a failed
    // one. After that, failure outranks the verdict: a skipped check that counts as a failure is
    // recorded as failed.
    if (o.verdict == CheckEnding::not_run) return CheckEnding::not_run;
    if (countsAsFailure(o)) return CheckEnding::failed;
    return o.verdict == CheckEnding::skipped ? CheckEnding::skipped : CheckEnding::passed;
}

std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::optional<std::string> readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return text;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Closes the descriptor (and so drops its lock) when it goes.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string lastRunText(const LastRun& run) {
    std::string text = std::string(first_line) + "\n" + std::string(executable_key) +
                       escaped(run.executable) + "\n";
    for (const LastRunCheck& c : run.checks)
        text +=
            std::string(wordOf(c.ending)) + formatted(" %.6f ", c.seconds) + escaped(c.name) + "\n";
    return text;
}

ParsedLastRun parseLastRun(std::string_view text) {
    LastRun run;
    std::size_t number = 0;
    auto fail = [&](const std::string& why) {
        return ParsedLastRun{std::nullopt, "line " + std::to_string(number) + ": " + why};
    };
    if (!text.empty() && text.back() != '\n') {
        number = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        return fail("the last line is cut short");
    }
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (number == 1) {
            if (line != first_line)
                return fail("not a record of vyra_driver's (it begins \"" +
                            std::string(first_line) + "\")");
            continue;
        }
        if (number == 2) {
            const auto path = line.starts_with(executable_key)
                                  ? unescaped(line.substr(executable_key.size()))
                                  : std::nullopt;
            if (!path) return fail("expected \"executable <path>\"");
            run.executable = *path;
            continue;
        }
        // Only the first two spaces separate, so a name may hold spaces. In "passed 0.250000 two
        // words" they are at 6 and 15: the time is the 8 characters from 7, and the name starts at
        // 16.
        const std::size_t space = line.find(' ');
        const std::size_t second =
            space == std::string_view::npos ? space : line.find(' ', space + 1);
        if (second == std::string_view::npos) return fail("expected \"<ending> <seconds> <name>\"");
        const std::string_view word = line.substr(0, space);
        const auto found = std::ranges::find(ending_words, word, &EndingWord::word);
        if (found == std::end(ending_words))
            return fail("unknown ending \"" + std::string(word) + "\"");
        const std::string_view seconds_text = line.substr(space + 1, second - space - 1);
        double seconds = 0;
        const auto [ptr, ec] = std::from_chars(seconds_text.data(),
                                               seconds_text.data() + seconds_text.size(), seconds);
        // from_chars stops at the first character it cannot use, so ptr must have reached the end,
        // or "1.5x" would pass as 1.5. It also accepts "inf" and "nan"; a nan would break the
        // ordering that longestFirst sorts by.
        if (ec != std::errc() || ptr != seconds_text.data() + seconds_text.size() ||
            !std::isfinite(seconds) || seconds < 0)
            return fail("\"" + std::string(seconds_text) + "\" is not a number of seconds");
        const auto name = unescaped(line.substr(second + 1));
        if (!name) return fail("a name with a stray '\\'");
        run.checks.push_back({*name, found->ending, seconds});
    }
    if (number < 2) return fail("the record is incomplete");
    return {run, {}};
}

LastRun updatedLastRun(const LastRun& before, const std::string& executable,
                       const std::vector<std::string>& names,
                       const std::vector<CheckReport>& outcomes) {
    // Only a record of the same executable carries over what did not run now.
    std::map<std::string_view, const LastRunCheck*> known;
    if (before.executable == executable)
        for (const LastRunCheck& c : before.checks)
            known[c.name] = &c;
    std::vector<std::optional<LastRunCheck>> now(names.size());
    for (const CheckReport& o : outcomes) {
        if (o.index >= names.size()) continue;
        std::optional<LastRunCheck>& entry = now[o.index];
        const CheckEnding ending = endingOf(o);
        if (ending == CheckEnding::not_run) {
            // Its time stays the one it last took.
            if (!entry) {
                const auto old = known.find(names[o.index]);
                entry = LastRunCheck{names[o.index], ending,
                                     old != known.end() ? old->second->seconds : 0.0};
            }
            // A check that passed in round 1 and was not run in round 2 ends as not-run with round
            // 1's time, so notPassedLastTime picks it; an earlier failure stays.
            if (entry->ending != CheckEnding::failed) entry->ending = CheckEnding::not_run;
            continue;
        }
        // Failure sticks, but the time is the latest: failed in 2 s, then passed in 1 s, is
        // recorded as failed with 1 s.
        const bool failed_before = entry && entry->ending == CheckEnding::failed;
        entry =
            LastRunCheck{names[o.index], failed_before ? CheckEnding::failed : ending, o.seconds};
    }
    LastRun after{executable, {}};
    // Going by names gives registry order and drops what is no longer listed. A check with neither
    // an outcome nor an old entry gets no line, and so counts as unknown next time.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (now[i]) {
            after.checks.push_back(*now[i]);
        } else if (const auto old = known.find(names[i]); old != known.end()) {
            after.checks.push_back(*old->second);
        }
    }
    return after;
}

// Compares names and does not look at last.executable, so the caller must pass a record of the
// same executable, as the driver does.
std::vector<std::size_t> notPassedLastTime(const std::vector<std::size_t>& selected,
                                           const std::vector<std::string>& names,
                                           const LastRun& last) {
    std::map<std::string_view, CheckEnding> ending;
    for (const LastRunCheck& c : last.checks)
        ending[c.name] = c.ending;
    std::vector<std::size_t> chosen;
    for (const std::size_t i : selected) {
        const auto found = ending.find(names[i]);
        if (found == ending.end() || found->second == CheckEnding::failed ||
            found->second == CheckEnding::not_run)
            chosen.push_back(i);
    }
    return chosen;
}

std::vector<std::size_t> longestFirst(const std::vector<std::size_t>& selected,
                                      const std::vector<std::string>& names, const LastRun& last) {
    std::map<std::string_view, double> seconds;
    for (const LastRunCheck& c : last.checks)
        seconds[c.name] = c.seconds;
    // An unknown check ranks above every known one.
    constexpr double unknown = INFINITY;
    // Whole steps of 10 ms: 0.034 s and 0.031 s both give 3 and tie, while 0.029 s gives 2 and
    // comes later. Comparing differences with a tolerance instead would not give the sort a
    // consistent order.
    auto rank = [&](std::size_t i) {
        const auto found = seconds.find(names[i]);
        return found == seconds.end() ? unknown
                                      : std::floor(found->second / duration_quantum_seconds);
    };
    std::vector<std::size_t> order = selected;
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return rank(a) > rank(b); });
    return order;
}

std::string defaultRecordPath(const std::string& executable_path) {
    return executable_path + ".last-run";
}

ParsedLastRun loadLastRun(const std::string& path) {
    const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        // A missing file leaves both run and error empty, which the caller can tell from a record
        // it could not use.
        if (errno == ENOENT) return {};
        return {std::nullopt, errnoText("cannot open", path)};
    }
    if (::flock(file.fd, LOCK_SH) != 0) return {std::nullopt, errnoText("cannot lock", path)};
    const auto text = readAll(file.fd);
    if (!text) return {std::nullopt, errnoText("cannot read", path)};
    // Empty: made by a driver that could not finish writing it; as good as none.
    if (text->empty()) return {};
    return parseLastRun(*text);
}

std::string saveLastRun(const std::string& path,
                        const std::function<LastRun(const LastRun& before)>& update) {
    // Opened without O_TRUNC: the open comes before the lock, and would empty the record while
    // another driver reads or updates it.
    const Fd file{::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (file.fd < 0) return errnoText("cannot write", path);
    if (::flock(file.fd, LOCK_EX) != 0) return errnoText("cannot lock", path);
    const auto text = readAll(file.fd);
    if (!text) return errnoText("cannot read", path);
    const ParsedLastRun before = parseLastRun(*text);
    // update runs with the lock held, so it must not load or save the same path: flock on a second
    // open would wait for this one forever. The text is complete before the file is cut, so an
    // exception from update leaves the old content in place.
    const std::string after = lastRunText(update(before.run.value_or(LastRun{})));
    // Reading left the offset at the end; without the seek the write would start there and leave
    // zero bytes before the record.
    if (::ftruncate(file.fd, 0) != 0 || ::lseek(file.fd, 0, SEEK_SET) != 0 ||
        !writeAll(file.fd, after))
        return errnoText("cannot write", path);
    return {};
}

}  // namespace vyra_driver
