#include "runner/services/fatal_signal.hpp"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "runner/services/stack_trace.hpp"
#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGILL, SIGBUS, SIGFPE};

// Reading the debug information and demangling run on this stack, so it is generous.
alignas(16) char g_alternate_stack[256 * 1024];

std::atomic<std::mutex*> g_stderr_lock{nullptr};
std::atomic<void (*)()> g_erase_display{nullptr};
std::atomic<bool> g_handling{false};

std::string_view describe(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "Segmentation fault";
        case SIGILL:
            return "Illegal instruction";
        case SIGBUS:
            return "Bus error";
        case SIGFPE:
            return "Arithmetic exception";
        default:
            return "Fatal signal";
    }
}

void endBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Still blocked while the handler runs; delivered, with the default action, on return.
    // A fault that was not sent by kill() also recurs when the instruction runs again.
    ::raise(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    // The fatal signals are blocked while this runs, so a fault in here ends the process by
    // the kernel's default action. A fault on another thread meanwhile waits for this one.
    if (g_handling.exchange(true)) {
        for (;;)
            ::pause();
    }
    // Without the lock someone may be in the middle of a write (perhaps this very thread), and
    // the display is left alone; the report then simply follows what is on the screen.
    if (std::mutex* lock = g_stderr_lock.load(); lock != nullptr && lock->try_lock()) {
        if (void (*erase)() = g_erase_display.load(); erase != nullptr) erase();
    }

    char storage[128];
    TextBuffer line{storage};
    line.append(describe(signal))
        .append(" at address 0x")
        .appendHex(reinterpret_cast<std::uintptr_t>(info->si_addr))
        .append("\n");
    const TextSink out = fdSink(STDERR_FILENO);
    out(line.view());

    const auto* machine = static_cast<const ucontext_t*>(context);
    const auto faulting = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);

    // The unwinder goes through the signal frame; the faulting frame is the one whose address
    // is the faulting instruction. Everything before it belongs to this handler.
    std::uintptr_t addresses[128];
    const std::size_t count = captureStack(addresses);
    std::size_t first = 0;
    while (first < count && addresses[first] != faulting)
        ++first;
    const StackTraceOptions options{.first_is_exact = true, .may_allocate = false};
    if (first < count) {
        writeStackTrace({addresses + first, count - first}, out, options);
        if (count == std::size(addresses)) out("    (further frames were left out)\n");
    } else {
        writeStackTrace({&faulting, 1}, out, options);
        out("    (the stack could not be unwound past the faulting frame)\n");
    }
    endBySignal(signal);
}

}  // namespace

void installFatalSignalHandler(std::mutex* stderr_lock, void (*erase_display)()) {
    g_stderr_lock.store(stderr_lock);
    g_erase_display.store(erase_display);
    initSymbolizer();
    // A static executable has no index of its unwind tables: the unwinder sorts them, on the
    // heap, the first time it runs. Let that happen here rather than in the handler.
    std::uintptr_t warm_up[4];
    (void)captureStack(warm_up);

    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : fatal_signals)
        ::sigaddset(&action.sa_mask, signal);
    for (const int signal : fatal_signals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace vyra_runner
