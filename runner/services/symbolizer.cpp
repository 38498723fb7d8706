#include "runner/services/symbolizer.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>

// libstdc++'s demangler that reports through a callback and keeps its work on the stack. Only
// the static libstdc++ provides it; the shared one does not export it, hence the weak
// reference. It sits in the same archive member as __cxa_demangle, which this file also
// uses, so every static link pulls it in, and so does every link of the runner services'
// archive, which carries a copy of that member (runner/services/CMakeLists.txt).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name is libstdc++'s own
extern "C" int __gcclibcxx_demangle_callback(const char* mangled_name,
                                             void (*callback)(const char*, std::size_t, void*),
                                             void* opaque) __attribute__((weak));

namespace vyra_runner {
namespace {

// Set while libbacktrace runs on this thread: it then learns only of the modules whose debug
// information is worth reading (systemModule).
thread_local bool t_in_reader = false;

struct InReader {
    InReader() { t_in_reader = true; }
    ~InReader() { t_in_reader = false; }
    InReader(const InReader&) = delete;
    InReader& operator=(const InReader&) = delete;
};

}  // namespace

bool systemModule(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    for (const char* prefix : {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/usr/libexec/"})
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0) return true;
    return std::strstr(path, "linux-vdso") != nullptr;
}

namespace {

std::atomic<backtrace_state*> g_state{nullptr};

// The first reason the reader gave for failing; later failures of libbacktrace only say
// that it failed before, so the first one is the one worth reporting.
char g_problem_text[256];
std::atomic<std::size_t> g_problem_size{0};
std::atomic<bool> g_problem_claimed{false};

enum class Probe : int { unknown, readable, unreadable };
std::atomic<Probe> g_probe{Probe::unknown};

void recordProblem(const char* message, int errnum) {
    if (g_problem_claimed.exchange(true)) return;
    TextBuffer text{g_problem_text};
    text.append(message != nullptr ? message : "unknown error");
    if (errnum > 0) {
        // glibc (2.32 and later): unlike strerror it touches no locale, so no heap.
        const char* description = ::strerrordesc_np(errnum);
        text.append(": ").append(description != nullptr ? description : "unknown error");
    }
    g_problem_size.store(text.size(), std::memory_order_release);
}

void onStateError(void*, const char* message, int errnum) {
    recordProblem(message, errnum);
}

backtrace_state* state() {
    backtrace_state* current = g_state.load(std::memory_order_acquire);
    if (current != nullptr) return current;
    const InReader reading;
    backtrace_state* created = ::backtrace_create_state(nullptr, 1, onStateError, nullptr);
    if (created == nullptr) return nullptr;
    // A state cannot be freed; one created by a losing thread is simply never used.
    if (!g_state.compare_exchange_strong(current, created, std::memory_order_acq_rel))
        return current;
    return created;
}

}  // namespace

const char* sourcePath(const char* joined) {
    if (joined == nullptr) return nullptr;
    const char* twice = std::strstr(joined, "//");
    // A directory that ends in '/' joined to a relative name also gives "//"; that path exists.
    if (twice == nullptr || ::access(joined, F_OK) == 0) return joined;
    return twice + 1;
}

namespace {

struct Lookup {
    PcFrames* out;
    bool failed = false;
};

int onFrame(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* lookup = static_cast<Lookup*>(data);
    if (lookup->out->count < PcFrames::capacity) {
        lookup->out->frames[lookup->out->count++] = {
            sourcePath(file), line > 0 ? static_cast<unsigned>(line) : 0u, function};
    }
    return 0;
}

void onLookupError(void* data, const char* message, int errnum) {
    static_cast<Lookup*>(data)->failed = true;
    recordProblem(message, errnum);
}

// The symbol table names the function that holds an address with its full linkage name even
// where the debug information gives only a bare name (functions with internal linkage).
void onSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
    if (symbol != nullptr) *static_cast<const char**>(data) = symbol;
}

void onSymbolError(void*, const char*, int) {}

bool isMangled(const char* name) {
    return name != nullptr && std::strncmp(name, "_Z", 2) == 0;
}

void appendPiece(const char* piece, std::size_t size, void* opaque) {
    static_cast<TextBuffer*>(opaque)->append({piece, size});
}

}  // namespace

void initSymbolizer() {
    (void)state();
}

bool resolvePc(std::uintptr_t pc, PcFrames& out) {
    out.count = 0;
    backtrace_state* reader = state();
    if (reader == nullptr) {
        recordProblem("unable to create the debug info reader", 0);
        return false;
    }
    Lookup lookup{&out};
    const InReader reading;
    ::backtrace_pcinfo(reader, pc, onFrame, onLookupError, &lookup);
    if (lookup.failed) return false;
    if (out.count == 0) out.frames[out.count++] = {};
    SourceFrame& holder = out.frames[out.count - 1];
    if (!isMangled(holder.function)) {
        const char* symbol = nullptr;
        ::backtrace_syminfo(reader, pc, onSymbol, onSymbolError, &symbol);
        // A system library's frame, which the reader was not shown: its exported name.
        Dl_info info{};
        if (symbol == nullptr && holder.function == nullptr &&
            ::dladdr(reinterpret_cast<void*>(pc), &info) != 0 && systemModule(info.dli_fname))
            symbol = info.dli_sname;
        if (symbol != nullptr && (holder.function == nullptr || isMangled(symbol)))
            holder.function = symbol;
    }
    return true;
}

std::string_view debugInfoProblem() {
    Probe probe = g_probe.load(std::memory_order_acquire);
    if (probe == Probe::unknown) {
        // Look up code of this very file: if that has no line information, nothing has.
        PcFrames frames;
        const bool read = resolvePc(reinterpret_cast<std::uintptr_t>(&debugInfoProblem), frames);
        const bool has_lines =
            read && frames.count > 0 && frames.frames[frames.count - 1].file != nullptr;
        if (read && !has_lines) recordProblem("no debug info in ELF executable", 0);
        probe = has_lines ? Probe::readable : Probe::unreadable;
        g_probe.store(probe, std::memory_order_release);
    }
    if (probe == Probe::readable) return {};
    const std::size_t size = g_problem_size.load(std::memory_order_acquire);
    return size != 0 ? std::string_view{g_problem_text, size}
                     : std::string_view{"failed to read executable information"};
}

void appendDemangled(TextBuffer& out, const char* name, bool may_allocate) {
    if (name == nullptr) return;
    if (isMangled(name)) {
        const std::size_t start = out.size();
        if (__gcclibcxx_demangle_callback != nullptr) {
            if (__gcclibcxx_demangle_callback(name, appendPiece, &out) == 0) return;
            out.shrinkTo(start);
        } else if (may_allocate) {
            int status = 0;
            char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            if (status == 0 && readable != nullptr) {
                out.append(readable);
                std::free(readable);
                return;
            }
            std::free(readable);
        }
    }
    out.append(name);
}

}  // namespace vyra_runner

// libbacktrace reads the debug information of every module that dl_iterate_phdr reports, at its
// first lookup. With the C library's detached debug information installed (libc6-dbg) that took
// 1.5 s, for frames that are the runtime's, not the checks'. The runner's link wraps
// dl_iterate_phdr (runner/services/CMakeLists.txt): while libbacktrace runs, the system's
// libraries are left out; everyone else, the unwinder among them, sees every module.
using PhdrCallback = int (*)(dl_phdr_info*, std::size_t, void*);
extern "C" int __real_dl_iterate_phdr(PhdrCallback callback, void* data);

extern "C" int __wrap_dl_iterate_phdr(PhdrCallback callback, void* data) {
    if (!vyra_runner::t_in_reader) return __real_dl_iterate_phdr(callback, data);
    struct Pass {
        PhdrCallback callback;
        void* data;
    } pass{callback, data};
    return __real_dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* opaque) {
            const auto* to = static_cast<Pass*>(opaque);
            if (vyra_runner::systemModule(info->dlpi_name)) return 0;
            return to->callback(info, size, to->data);
        },
        &pass);
}
