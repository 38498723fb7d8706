// The program's global operator new and delete, replaced so that a check's leaks through `new`
// are reported like those of the leak-checking allocator: with the allocating stack, after the
// check. Memory comes from malloc (aligned_alloc for over-aligned types) and goes back to free;
// the allocator only keeps the records (see LeakCheckingAllocator::recordGlobalAllocation).
//
// Linked only into executables of vyra::runner_main: a replaced operator new is the whole
// program's, so it must never come with the runner library itself, let alone with the numeric
// libraries. Under AddressSanitizer the sanitizer still sees every block, through malloc.
#include <cstdlib>
#include <new>

#include "runner/global_new_delete.hpp"
#include "runner/services/leak_checking_allocator.hpp"

namespace vyra_runner {
namespace {

// Inlined into each operator, so that the operator's is the one frame to leave out.
[[gnu::always_inline]] inline void* allocateBlock(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;  // every operator new returns a distinct address
    void* p = nullptr;
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        p = std::malloc(size);
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment.
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = rounded < size ? nullptr : std::aligned_alloc(alignment, rounded);
    }
    if (p != nullptr) allocator().recordGlobalAllocation(p, size, 1);
    return p;
}

[[gnu::always_inline]] inline void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = allocateBlock(size, alignment);
    while (p == nullptr) {
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
        p = allocateBlock(size, alignment);
    }
    return p;
}

[[gnu::always_inline]] inline void freeBlock(void* p) noexcept {
    if (p == nullptr) return;
    allocator().forgetGlobalAllocation(p);
    std::free(p);
}

}  // namespace

void useGlobalNewDelete() {}

}  // namespace vyra_runner

using vyra_runner::allocateBlock;
using vyra_runner::allocateOrThrow;
using vyra_runner::freeBlock;

constexpr std::size_t default_alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* operator new(std::size_t size) {
    return allocateOrThrow(size, default_alignment);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, default_alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, default_alignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, default_alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateBlock(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* p) noexcept {
    freeBlock(p);
}
void operator delete[](void* p) noexcept {
    freeBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    freeBlock(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    freeBlock(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    freeBlock(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    freeBlock(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    freeBlock(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    freeBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    freeBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    freeBlock(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    freeBlock(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    freeBlock(p);
}
