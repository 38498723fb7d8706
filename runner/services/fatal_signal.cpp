// The fatal-signal handler. It reads the faulting instruction's address out of the signal's
// machine context, which is laid out per architecture and C library: this file knows glibc's on
// x86-64, aarch64, riscv64, s390x and ppc64le (faultingInstruction). Elsewhere the report goes
// without it: the trace is then the whole unwound stack, the handler's own frames included.
#include "runner/services/fatal_signal.hpp"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, siginfo_t (POSIX)
#include <ucontext.h>
#include <unistd.h>
#if defined(__GLIBC__) && defined(__powerpc64__)
#include <asm/ptrace.h>  // PT_NIP, the place of the instruction address among the registers
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "runner/services/stack_trace.hpp"
#include "runner/services/symbolizer.hpp"
#include "runner/services/text_buffer.hpp"
#include "runner/services/text_sink.hpp"

namespace vyra_runner {
namespace {

// Every signal the handler takes, with the words of its report.
struct FatalSignal {
    int number;
    std::string_view name;
    std::string_view description;
};

constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Arithmetic exception"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGTRAP, "SIGTRAP", "Trace or breakpoint trap"},
    {SIGSYS, "SIGSYS", "Bad system call"},
};
constexpr std::size_t fatal_signal_count = std::size(fatal_signals);

constexpr bool eachSignalOnce() {
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        for (std::size_t j = i + 1; j < std::size(fatal_signals); ++j)
            if (fatal_signals[i].number == fatal_signals[j].number) return false;
    return true;
}
static_assert(eachSignalOnce(), "a signal stands once in the table");

// Reading the debug information and demangling run on this stack, so it is generous.
alignas(16) char g_alternate_stack[256 * 1024];

std::atomic<std::mutex*> g_stderr_lock{nullptr};
std::atomic<void (*)()> g_erase_display{nullptr};
std::atomic<bool> g_handling{false};

// What installFatalSignalHandler replaced, for removeFatalSignalHandler to put back; one
// previous action per entry of the table.
struct sigaction g_previous_actions[fatal_signal_count];
static_assert(std::size(g_previous_actions) == std::size(fatal_signals),
              "one saved action per fatal signal");
stack_t g_previous_stack{};
bool g_installed = false;

const FatalSignal* entryOf(int signal) {
    for (const FatalSignal& fatal : fatal_signals)
        if (fatal.number == signal) return &fatal;
    return nullptr;
}

std::string_view describe(int signal) {
    const FatalSignal* fatal = entryOf(signal);
    return fatal != nullptr ? fatal->description : "Fatal signal";
}

// The instruction pointer of the interrupted context; 0 where this file cannot read it.
std::uintptr_t faultingInstruction(const ucontext_t& machine) {
#if defined(__GLIBC__) && defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine.uc_mcontext.gregs[REG_RIP]);
#elif defined(__GLIBC__) && defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine.uc_mcontext.pc);
#elif defined(__GLIBC__) && defined(__riscv) && __riscv_xlen == 64
    return static_cast<std::uintptr_t>(machine.uc_mcontext.__gregs[REG_PC]);
#elif defined(__GLIBC__) && defined(__s390x__)
    return static_cast<std::uintptr_t>(machine.uc_mcontext.psw.addr);
#elif defined(__GLIBC__) && defined(__powerpc64__)
    return static_cast<std::uintptr_t>(machine.uc_mcontext.gp_regs[PT_NIP]);
#else
    (void)machine;
    return 0;
#endif
}

void endBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Still blocked while the handler runs; delivered, with the default action, on return.
    // A fault that was not sent by kill() also recurs when the instruction runs again.
    (void)::raise(signal);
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
    line.append(describe(signal));
    if (info->si_code <= 0) {
        // Sent by a process (abort(), raise(), kill): there is no faulting address to show.
        const FatalSignal* fatal = entryOf(signal);
        line.append(" (").append(fatal != nullptr ? fatal->name : "?").append(")\n");
    } else {
        line.append(" at address 0x")
            .appendHex(reinterpret_cast<std::uintptr_t>(info->si_addr))
            .append("\n");
    }
    const TextSink out = fdSink(STDERR_FILENO);
    out(line.view());

    const std::uintptr_t faulting = faultingInstruction(*static_cast<const ucontext_t*>(context));

    // The unwinder goes through the signal frame; the faulting frame is the one whose address
    // is the faulting instruction. Everything before it belongs to this handler.
    std::uintptr_t addresses[128];
    const std::size_t count = captureStack(addresses);
    std::size_t first = 0;
    while (faulting != 0 && first < count && addresses[first] != faulting)
        ++first;
    const StackTraceOptions options{.first_is_exact = faulting != 0, .may_allocate = false};
    if (faulting == 0) {
        out("    (this architecture's machine context is not read: the trace starts in the "
            "handler)\n");
    }
    if (first < count) {
        writeStackTrace({addresses + first, count - first}, out, options);
        if (count == std::size(addresses)) out("    (further frames were left out)\n");
    } else if (faulting != 0) {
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
    (void)fullStacksWanted();  // the environment is read here, not in the handler
    // A static executable has no index of its unwind tables: the unwinder sorts them, on the
    // heap, the first time it runs. Let that happen here rather than in the handler.
    std::uintptr_t warm_up[4];
    (void)captureStack(warm_up);

    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    ::sigaltstack(&alternate, g_installed ? nullptr : &g_previous_stack);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const FatalSignal& fatal : fatal_signals)
        ::sigaddset(&action.sa_mask, fatal.number);
    for (std::size_t i = 0; i < fatal_signal_count; ++i)
        ::sigaction(fatal_signals[i].number, &action,
                    g_installed ? nullptr : &g_previous_actions[i]);
    g_installed = true;
}

void removeFatalSignalHandler() {
    if (!g_installed) return;
    for (std::size_t i = 0; i < fatal_signal_count; ++i)
        ::sigaction(fatal_signals[i].number, &g_previous_actions[i], nullptr);
    ::sigaltstack(&g_previous_stack, nullptr);
    g_installed = false;
}

std::string_view fatalSignalName(int signal) {
    for (const FatalSignal& fatal : fatal_signals)
        if (fatal.number == signal) return fatal.name;
    return {};
}

}  // namespace vyra_runner
