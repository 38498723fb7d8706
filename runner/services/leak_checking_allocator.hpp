#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "runner/services/logging.hpp"

namespace vyra_runner {

// A memory resource that forwards to an upstream one and keeps a record of every live
// allocation with the stack that made it, so that a check's leaks can be reported. Freeing
// memory it did not hand out, freeing twice, or with another size or alignment than the
// allocation's, is a fatal stop. Its bookkeeping lives on the global heap, never in itself.
class LeakCheckingAllocator final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t stack_depth = 16;

    explicit LeakCheckingAllocator(
        std::pmr::memory_resource* upstream = std::pmr::new_delete_resource(),
        Logger* log = &logger())
        : upstream_(upstream), log_(log) {}
    LeakCheckingAllocator(const LeakCheckingAllocator&) = delete;
    LeakCheckingAllocator& operator=(const LeakCheckingAllocator&) = delete;

    // Forgets every record, live or freed: the state of a fresh allocator. Live memory is
    // not returned upstream (someone may still use it).
    void reset();

    // Reports every live allocation as an error-level message in scope "gpa":
    //     "memory address 0x{address} leaked ({size} bytes):\n" and the allocating stack
    // (one "    at ..." line per frame, as in a stack trace), then forgets the records as
    // reset() does. Returns whether anything leaked.
    bool close();

    std::size_t liveAllocations() const;

    // Memory of the program's global operator new (runner/global_new_delete.cpp, linked into
    // executables of vyra::runner_main). While recording is on, each block it hands out is
    // kept with its stack like the allocator's own, and close() reports what was not freed.
    // The run loop turns recording on around a check's body only.
    void setRecordingGlobalAllocations(bool on) {
        recording_global_.store(on, std::memory_order_relaxed);
    }
    // Recording does nothing while recording is off, forgetting nothing while no record of
    // the global operator is kept; both do nothing for the allocator's own bookkeeping, whose
    // tables allocate through the global operator new too. `skip` frames of the caller are
    // left out of the stack (operator new's own).
    void recordGlobalAllocation(const void* p, std::size_t size, std::size_t skip) noexcept;
    void forgetGlobalAllocation(const void* p) noexcept;

private:
    struct Allocation {
        std::uint64_t sequence;  // order of allocation, for a stable report
        std::size_t size;
        std::size_t alignment;
        std::size_t depth;
        std::uintptr_t stack[stack_depth];
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::pmr::memory_resource* upstream_;
    Logger* log_;
    std::atomic<bool> recording_global_{false};
    std::atomic<bool> has_global_records_{false};  // lets delete skip the lock between checks
    mutable std::mutex mutex_;
    std::uint64_t next_sequence_ = 0;
    std::unordered_map<const void*, Allocation> live_;
    // Addresses freed since the last reset and not handed out again, to tell a double free
    // from a stray pointer.
    std::unordered_set<const void*> freed_;
};

// The process-wide allocator that checks use for dynamic memory; the runner resets it before
// and closes it after each check.
LeakCheckingAllocator& allocator();

}  // namespace vyra_runner
