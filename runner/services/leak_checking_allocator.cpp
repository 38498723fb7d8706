#include "runner/services/leak_checking_allocator.hpp"

// GCC says __SANITIZE_ADDRESS__ under AddressSanitizer; clang says it through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1  // NOLINT(bugprone-reserved-identifier): GCC's own name
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "runner/services/fatal_stop.hpp"
#include "runner/services/stack_trace.hpp"
#include "runner/services/text_buffer.hpp"

namespace vyra_runner {
namespace {

// Set while this thread works in an allocator's own code: what the global operator new hands
// out then is the allocator's bookkeeping (or its upstream's memory), never a check's.
thread_local bool t_in_bookkeeping = false;

class Bookkeeping {
public:
    Bookkeeping() : outer_(t_in_bookkeeping) { t_in_bookkeeping = true; }
    ~Bookkeeping() { t_in_bookkeeping = outer_; }
    Bookkeeping(const Bookkeeping&) = delete;
    Bookkeeping& operator=(const Bookkeeping&) = delete;

private:
    bool outer_;
};

[[noreturn]] void invalidFree(std::string_view what, const void* p, std::size_t bytes,
                              std::size_t alignment) {
    // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
    char storage[256];
    TextBuffer message{storage};
    message.append(what)
        .append(": memory address 0x")
        .appendHex(reinterpret_cast<std::uintptr_t>(p))
        .append(" (")
        .appendDecimal(bytes)
        .append(" bytes, alignment ")
        .appendDecimal(alignment)
        .append(")");
    fatalStop(message.view());
}

// Out of line, so that the large message buffer is reserved only on a leak: close() without
// one must run on a small stack.
[[gnu::noinline]] void reportLeak(Logger& log, const void* address, std::size_t size,
                                  std::span<const std::uintptr_t> stack) {
    // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
    char storage[16 * 1024];
    TextBuffer message{storage};
    message.append("memory address 0x")
        .appendHex(reinterpret_cast<std::uintptr_t>(address))
        .append(" leaked (")
        .appendDecimal(size)
        .append(" bytes):");
    message.append("\n");
    RunnerFrames runner_frames;
    for (const std::uintptr_t return_address : stack)
        appendFrameLines(message, return_address - 1, return_address, true, &runner_frames);
    runner_frames.flush(message);
    // Each frame's lines end in a line feed; the log adds the last one itself.
    if (message.view().ends_with('\n')) message.shrinkTo(message.size() - 1);
    log.log(LogLevel::err, "gpa", message.view());
}

}  // namespace

void* LeakCheckingAllocator::do_allocate(std::size_t bytes, std::size_t alignment) {
    const Bookkeeping own_code;
    Allocation record{0, bytes, alignment, 0, {}};
    // Leave out this function; the caller of memory_resource::allocate comes first.
    record.depth = captureStack(record.stack, 1);
    void* p = upstream_->allocate(bytes, alignment);
    const std::lock_guard hold{mutex_};
    record.sequence = next_sequence_++;
    live_.insert_or_assign(p, record);
    freed_.erase(p);
    return p;
}

void LeakCheckingAllocator::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    const Bookkeeping own_code;
    {
        const std::lock_guard hold{mutex_};
        const auto found = live_.find(p);
        if (found == live_.end()) {
            if (freed_.contains(p)) invalidFree("Double free", p, bytes, alignment);
            invalidFree("Invalid free of memory that was not allocated here", p, bytes, alignment);
        }
        const Allocation& record = found->second;
        if (record.size != bytes || record.alignment != alignment) {
            // cppcheck-suppress unassignedVariable ; the TextBuffer over it writes the text
            char storage[320];
            TextBuffer message{storage};
            message.append("Invalid free: memory address 0x")
                .appendHex(reinterpret_cast<std::uintptr_t>(p))
                .append(" was allocated with ")
                .appendDecimal(record.size)
                .append(" bytes, alignment ")
                .appendDecimal(record.alignment)
                .append(", and freed with ")
                .appendDecimal(bytes)
                .append(" bytes, alignment ")
                .appendDecimal(alignment);
            fatalStop(message.view());
        }
        live_.erase(found);
        freed_.insert(p);
    }
    upstream_->deallocate(p, bytes, alignment);
}

void LeakCheckingAllocator::reset() {
    const Bookkeeping own_code;
    const std::lock_guard hold{mutex_};
    has_global_records_.store(false, std::memory_order_relaxed);
    live_.clear();
    freed_.clear();
    next_sequence_ = 0;
}

bool LeakCheckingAllocator::close() {
    const Bookkeeping own_code;
    const std::lock_guard hold{mutex_};
    const bool leaked = !live_.empty();
    std::vector<std::pair<const void*, const Allocation*>> leaks;
    leaks.reserve(live_.size());
    for (const auto& [address, record] : live_)
        leaks.emplace_back(address, &record);
    std::ranges::sort(leaks, {}, [](const auto& leak) { return leak.second->sequence; });
    for (const auto& [address, record_pointer] : leaks) {
        const Allocation& record = *record_pointer;
        reportLeak(*log_, address, record.size, std::span{record.stack, record.depth});
#if defined(__SANITIZE_ADDRESS__)
        // Reported here already; LeakSanitizer need not report it again at exit.
        __lsan_ignore_object(address);
#endif
    }
    has_global_records_.store(false, std::memory_order_relaxed);
    live_.clear();
    freed_.clear();
    next_sequence_ = 0;
    return leaked;
}

void LeakCheckingAllocator::recordGlobalAllocation(const void* p, std::size_t size,
                                                   std::size_t skip) noexcept {
    if (t_in_bookkeeping || !recording_global_.load(std::memory_order_relaxed)) return;
    const Bookkeeping own_code;
    // The global operator's alignment is its own business: it frees by address alone.
    Allocation record{0, size, 0, 0, {}};
    record.depth = captureStack(record.stack, skip + 1);
    const std::lock_guard hold{mutex_};
    record.sequence = next_sequence_++;
    live_.insert_or_assign(p, record);
    has_global_records_.store(true, std::memory_order_relaxed);
}

void LeakCheckingAllocator::forgetGlobalAllocation(const void* p) noexcept {
    // Also after the body: another thread may free what the body allocated before the close.
    if (t_in_bookkeeping || !has_global_records_.load(std::memory_order_relaxed)) return;
    const Bookkeeping own_code;
    const std::lock_guard hold{mutex_};
    // Memory from before the check, or of the allocator's own, has no record here.
    live_.erase(p);
}

std::size_t LeakCheckingAllocator::liveAllocations() const {
    const std::lock_guard hold{mutex_};
    return live_.size();
}

LeakCheckingAllocator& allocator() {
    // Never destroyed: the global operator delete reaches it from destructors that run at exit,
    // after those of function-local statics made later than it. Its construction allocates
    // nothing, so operator new may be the first to call this.
    alignas(LeakCheckingAllocator) static unsigned char storage[sizeof(LeakCheckingAllocator)];
    static auto* const instance = new (storage) LeakCheckingAllocator;
    return *instance;
}

}  // namespace vyra_runner
