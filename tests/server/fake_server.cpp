// A stand-in for vyra_check --listen=-: the real server loop with a small registry of fake
// checks that pass, fail, skip, leak, log, crash, hang and panic, so that the protocol and the
// driver can be tested against every way a check can end.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "runner/server/server_loop.hpp"
#include "runner/server/toolchain.hpp"

namespace {

using vyra_server::RunReport;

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
    return {.failed = true};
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
[[gnu::no_sanitize("null")]] RunReport crashes() {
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

class FakeHooks final : public vyra_server::ServerHooks {
public:
    explicit FakeHooks(std::span<const FakeCheck> checks) : checks_(checks) {}
    std::size_t checkCount() override { return checks_.size(); }
    std::string_view checkName(std::size_t index) override { return checks_[index].name; }
    RunReport run(std::size_t index) override { return checks_[index].body(); }
    std::string_view toolchainVersion() override { return vyra_protocol::toolchainVersion(); }
    void writeError(std::string_view text) override { writeStderr(text); }
    [[noreturn]] void fatal(std::string_view message) override { panic(message); }

private:
    std::span<const FakeCheck> checks_;
};

}  // namespace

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

// fake_server --listen=- [--registry=passing]
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    std::span<const FakeCheck> checks = all_checks;
    bool listen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--listen=-") {
            listen = true;
        } else if (arg == "--registry=passing") {
            checks = passing_checks;
        } else {
            panic("unrecognized command line argument");
        }
    }
    if (!listen) panic("fake server only serves");
    FakeHooks hooks(checks);
    return vyra_server::serve(0, 1, hooks);
}
