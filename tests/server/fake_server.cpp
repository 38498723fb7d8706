// A stand-in for vyra_check --listen=-: the real server loop with a small registry of fake
// checks that pass, fail, skip, leak, log, crash, hang and panic, so that the protocol and the
// driver can be tested against every way a check can end.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "protocol/replies.hpp"
#include "protocol/toolchain.hpp"
#include "runner/server/server_loop.hpp"

namespace {

// What a fake check reports; run() fills in the index.
using RunReport = vyra_protocol::RunResult;

void writeStderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(2, text.data(), text.size());
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

[[noreturn]] void panic(std::string_view message) {
    writeStderr("thread " + std::to_string(::syscall(SYS_gettid)) +
                " panic: " + std::string(message) + "\n");
    std::abort();
}

struct FakeCheck {
    std::string_view name;
    RunReport (*body)();
};

RunReport passes() {
    return {};
}
RunReport fails() {
    writeStderr("expected 1, found 2\n");
    return {.failed = true, .error = vyra_protocol::ErrorName("TestUnexpectedResult")};
}
RunReport skips() {
    return {.skipped = true};
}
RunReport leaks() {
    writeStderr("[gpa] (err): memory address 0x1000 leaked (16 bytes):\n");
    return {.leaked = true, .error_count = 1};
}
RunReport logsErrors() {
    writeStderr("[fake] (err): first\n[fake] (err): second\n");
    return {.error_count = 2};
}
// Outside UBSan's null check, so that the store faults (see writesThroughNull in the fixtures).
__attribute__((no_sanitize("null"))) RunReport crashes() {
    writeStderr("about to crash\n");
    volatile int* volatile target = nullptr;
    *target = 1;
    return {};
}
RunReport hangs() {
    for (;;)
        ::pause();
}
RunReport panics() {
    panic("fake check gave up");
}
RunReport writesRawBytes() {
    static constexpr char raw[] = "bad \xff\xfe utf-8, bell \x07, nul \0, <&>\n";
    writeStderr({raw, sizeof raw - 1});
    return {};
}

// Counts its runs in the file that VYRA_FAKE_RUN_COUNT names and fails on the third, so that a
// repeated run meets a failure at a known round.
RunReport failsOnItsThirdRun() {
    const char* path = std::getenv("VYRA_FAKE_RUN_COUNT");
    if (!path) panic("VYRA_FAKE_RUN_COUNT is not set");
    unsigned runs = 0;
    if (std::FILE* in = std::fopen(path, "r")) {
        if (std::fscanf(in, "%u", &runs) != 1) runs = 0;
        std::fclose(in);
    }
    ++runs;
    std::FILE* out = std::fopen(path, "w");
    if (!out) panic("cannot write VYRA_FAKE_RUN_COUNT");
    std::fprintf(out, "%u\n", runs);
    std::fclose(out);
    if (runs != 3) return {};
    return {.failed = true, .error = vyra_protocol::ErrorName("TestUnexpectedResult")};
}

constexpr FakeCheck all_checks[] = {
    {"fake.test.passes", passes},
    {"fake.test.fails", fails},
    {"fake.test.skips", skips},
    {"fake.test.leaks", leaks},
    {"fake.test.logs two errors", logsErrors},
    {"fake.test.crashes", crashes},
    {"fake.test.hangs", hangs},
    {"fake.test.panics", panics},
    {"fake.test.XML <&>\"' and π₁ → Π_Λ", passes},
    {"fake.test.writes raw bytes", writesRawBytes},
};

constexpr FakeCheck passing_checks[] = {
    {"fake.test.passes", passes},
    {"fake.test.Π_Λ → passes too", passes},
    {"fake.test.skips", skips},
};

constexpr FakeCheck flaky_checks[] = {
    {"fake.test.passes", passes},
    {"fake.test.fails on its third run", failsOnItsThirdRun},
};

class FakeHooks final : public vyra_server::ServerHooks {
public:
    FakeHooks(std::span<const FakeCheck> checks, std::uint32_t version, bool marks, bool sessions)
        : checks_(checks), version_(version), marks_(marks), sessions_(sessions) {}
    std::size_t checkCount() override { return checks_.size(); }
    std::string_view checkName(std::size_t index) override { return checks_[index].name; }
    bool run(std::size_t index, vyra_protocol::ByteSink& replies) override {
        RunReport report = checks_[index].body();
        report.index = static_cast<std::uint32_t>(index);
        return vyra_protocol::writeRunResult(replies, report, version_);
    }
    std::string_view toolchainVersion() override { return vyra_protocol::toolchainVersion(); }
    std::uint32_t protocolVersion() override { return version_; }
    bool servesMarks() override { return marks_; }
    bool servesSessions() override { return sessions_; }
    void writeError(std::string_view text) override { writeStderr(text); }
    [[noreturn]] void fatal(std::string_view message) override { panic(message); }

private:
    std::span<const FakeCheck> checks_;
    std::uint32_t version_;
    bool marks_;
    bool sessions_;
};

}  // namespace

// GCC names the sanitizers by macros, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) && !defined(__SANITIZE_THREAD__)
#define __SANITIZE_THREAD__ 1  // NOLINT(bugprone-reserved-identifier): GCC's own name
#endif
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1  // NOLINT(bugprone-reserved-identifier): GCC's own name
#endif
#endif

#if defined(__SANITIZE_THREAD__)
// A real server reports a fatal signal through its own handler and then dies by that signal;
// this one has no handler, so without this ThreadSanitizer would catch the crashing check's
// SIGSEGV, print its own report and exit with a status instead. Races are still reported.
extern "C" const char* __tsan_default_options() {
    return "handle_segv=0";
}
#elif defined(__SANITIZE_ADDRESS__)
// The same for AddressSanitizer, which would otherwise end the process with status 1.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0";
}
#endif

// fake_server --listen=- [--registry=passing|flaky] [--protocol=1|2|3]
// Without --protocol it serves as vyra_check does: it announces version 2 and marks its checks'
// output when asked. --protocol=1 makes it an older server, whose run results carry no error
// name; --protocol=2 one that knows no mark-output request, so that a driver sends it one check
// at a time; --protocol=3 one that announced the mark-output request as version 3. None of the
// older ones knows the session request.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    std::span<const FakeCheck> checks = all_checks;
    std::uint32_t version = vyra_protocol::served_protocol_version;
    bool marks = true;
    bool sessions = true;
    bool listen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--listen=-") {
            listen = true;
        } else if (arg == "--registry=passing") {
            checks = passing_checks;
        } else if (arg == "--registry=flaky") {
            checks = flaky_checks;
        } else if (arg == "--protocol=1" || arg == "--protocol=2") {
            version = arg == "--protocol=1" ? 1 : 2;
            marks = false;
            sessions = false;
        } else if (arg == "--protocol=3") {
            version = 3;
            sessions = false;
        } else {
            panic("unrecognized command line argument");
        }
    }
    if (!listen) panic("fake server only serves");
    FakeHooks hooks(checks, version, marks, sessions);
    return vyra_server::serve(0, 1, hooks);
}
