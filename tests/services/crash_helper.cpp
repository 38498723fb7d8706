// A program for the tests to watch from outside: it installs the fatal-signal handler and then
// faults, stops or writes a trace as its one argument asks.
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "runner/services/error_trace_writer.hpp"
#include "runner/services/fatal_signal.hpp"
#include "runner/services/fatal_stop.hpp"
#include "runner/services/text_sink.hpp"

// Every heap allocation passes through here (the helper is linked with --wrap=malloc and the
// like) and tells on itself when it happens on the alternate signal stack, in the handler.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);

static void tellIfInSignalHandler() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK) != 0) {
        const char message[] = "heap allocation in the signal handler\n";
        (void)!::write(2, message, sizeof message - 1);
    }
}

void* __wrap_malloc(std::size_t size) {
    tellIfInSignalHandler();
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    tellIfInSignalHandler();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
    tellIfInSignalHandler();
    return __real_realloc(p, size);
}
}

namespace crash_helper {

int* volatile null_pointer = nullptr;
volatile int seven = 7;
volatile int zero = 0;
volatile int never = -1;

[[gnu::noinline]] int dereferenceNull() {
    return *null_pointer;  // marker: null dereference
}

[[gnu::noinline]] int divideByZero() {
    return seven / zero;
}

[[gnu::noinline]] void executeIllegalInstruction() {
    __builtin_trap();
}

[[gnu::noinline]] int recurseForever(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == never) return 0;
    return recurseForever(depth + 1) + frame[0];
}

[[gnu::noinline]] void stopWithMessage() {
    vyra_runner::fatalStop("something broke");  // marker: fatal stop
}

[[gnu::noinline]] vyra_runner::ErrorTraceEntry recordCaller(std::uint32_t column) {
    return {reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), column};
}

[[gnu::noinline]] vyra_runner::ErrorTraceEntry failingStep() {
    const vyra_runner::ErrorTraceEntry entry = recordCaller(12);  // marker: error return
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail jump
    return entry;
}

void writeTrace() {
    const vyra_runner::ErrorTraceEntry entries[] = {failingStep()};
    vyra_runner::writeErrorReturnTrace(entries, 0, vyra_runner::fdSink(2));
}

}  // namespace crash_helper

// Each mode runs in a frame of main's own (no tail calls), so traces show main below it.
int main(int argc, char** argv) {
    vyra_runner::installFatalSignalHandler();
    const std::string_view mode = argc > 1 ? argv[1] : "";
    int result = 0;
    if (mode == "segv") {
        result = crash_helper::dereferenceNull();
    } else if (mode == "fpe") {
        result = crash_helper::divideByZero();
    } else if (mode == "ill") {
        crash_helper::executeIllegalInstruction();
    } else if (mode == "overflow") {
        result = crash_helper::recurseForever(0);
    } else if (mode == "panic") {
        crash_helper::stopWithMessage();
    } else if (mode == "trace") {
        crash_helper::writeTrace();
    } else {
        std::fputs("usage: services_crash_helper segv|fpe|ill|overflow|panic|trace\n", stderr);
        return 2;
    }
    asm volatile("" ::: "memory");
    return result == 12345 ? 1 : 0;
}
