#include "runner/services/leak_checking_allocator.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <regex>
#include <string>
#include <vector>
#include "string_sink.hpp"

namespace {

using vyra_runner::LeakCheckingAllocator;

// An allocator whose leak reports go to a logger that collects them in a string.
class AllocatorTest : public ::testing::Test {
protected:
    std::string logged;
    vyra_runner::Logger log{vyra_test::stringSink(&logged)};
    LeakCheckingAllocator allocator{std::pmr::new_delete_resource(), &log};
};

std::string hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%jx",
                  static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// A frame of its own in the stack, with its own name: GCC neither inlines nor clones a noipa
// function; clang, which knows no noipa, clones nothing and inlines no noinline one.
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noipa]]
#endif
void* leakTwentyFourBytes(std::pmr::memory_resource& resource, unsigned& line) {
    // clang-format off
    line = __LINE__; void* p = resource.allocate(24, 8);
    // clang-format on
    asm volatile("" ::: "memory");
    return p;
}

TEST_F(AllocatorTest, CleanUseReportsNothing) {
    {
        std::pmr::vector<int> numbers{&allocator};
        for (int i = 0; i < 1000; ++i)
            numbers.push_back(i);
        void* aligned = allocator.allocate(64, 64);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
        allocator.deallocate(aligned, 64, 64);
    }
    EXPECT_EQ(allocator.liveAllocations(), 0u);
    EXPECT_FALSE(allocator.close());
    EXPECT_EQ(logged, "");
    EXPECT_EQ(log.errorCount(), 0u);
}

// How deep `work` reaches into a thread's stack beyond what a thread that does nothing uses:
// the thread runs on a stack painted with a pattern, and the lowest byte no longer holding it
// marks the deepest write (every call below a frame writes its return address there).
std::size_t stackDepthOf(void (*work)(void*), void* context) {
    constexpr std::size_t size = 1 << 20;
    constexpr unsigned char paint = 0xa5;
    struct Job {
        void (*work)(void*);
        void* context;
    };
    const auto depth = [&](void (*run)(void*), void* argument) {
        std::vector<unsigned char> stack(size + 4096);
        unsigned char* base =
            stack.data() + (4096 - reinterpret_cast<std::uintptr_t>(stack.data()) % 4096);
        std::memset(base, paint, size);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, base, size);
        Job job{run, argument};
        pthread_t thread;
        const auto start = [](void* j) -> void* {
            const Job& job = *static_cast<Job*>(j);
            job.work(job.context);
            return nullptr;
        };
        EXPECT_EQ(pthread_create(&thread, &attributes, start, &job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        std::size_t untouched = 0;
        while (untouched < size && base[untouched] == paint)
            ++untouched;
        return size - untouched;
    };
    const std::size_t idle = depth([](void*) {}, nullptr);
    const std::size_t busy = depth(work, context);
    return busy > idle ? busy - idle : 0;
}

TEST_F(AllocatorTest, CloseWithoutALeakNeedsNoLargeFrame) {
    // Only a leak report needs its 16 KiB message buffer; a run under a small stack limit
    // closes the allocator after every check.
    void* p = allocator.allocate(16, 8);
    allocator.deallocate(p, 16, 8);
    const std::size_t depth =
        stackDepthOf([](void* a) { static_cast<LeakCheckingAllocator*>(a)->close(); }, &allocator);
    EXPECT_LT(depth, 4096u);
    EXPECT_EQ(logged, "");
}

TEST_F(AllocatorTest, ReportsALeakWithAddressSizeAndAllocatingStack) {
    unsigned line = 0;
    void* leaked = leakTwentyFourBytes(allocator, line);
    void* freed = allocator.allocate(8, 8);
    allocator.deallocate(freed, 8, 8);

    EXPECT_TRUE(allocator.close());
    EXPECT_EQ(log.errorCount(), 1u);
    const std::string head = "[gpa] (err): memory address " + hex(leaked) + " leaked (24 bytes):\n";
    ASSERT_TRUE(logged.starts_with(head)) << logged;
    // The stack names the function that called allocate, at the line that did, and its
    // caller; nothing of the allocator's own functions comes before them.
    const std::string frames = logged.substr(head.size());
    const std::regex allocating_frame{
        R"(    at \(anonymous namespace\)::leakTwentyFourBytes\(std::pmr::memory_resource&, )"
        R"(unsigned int&\) \(.*tests/services/allocator_test\.cpp:(\d+)\) \[0x[0-9a-f]+\]\n)"
        R"(    at \(anonymous namespace\)::AllocatorTest_ReportsALeakWithAddressSizeAndAllocatingStack_Test::TestBody\(\) )"};
    std::smatch match;
    ASSERT_TRUE(std::regex_search(frames, match, allocating_frame)) << logged;
    EXPECT_EQ(match[1], std::to_string(line));
    EXPECT_EQ(frames.find("LeakCheckingAllocator"), std::string::npos) << logged;
    // It ends with a frame, or with the C library's start-up below main folded into one line.
    EXPECT_TRUE(logged.ends_with("]\n") || logged.ends_with(" of the check runner\n")) << logged;
    ::operator delete (leaked, std::align_val_t{8});

    // Closing forgets the records: the next check starts clean.
    logged.clear();
    EXPECT_FALSE(allocator.close());
    EXPECT_EQ(logged, "");
}

TEST_F(AllocatorTest, ReportsEveryLeakInAllocationOrder) {
    std::vector<void*> leaks;
    for (std::size_t size : {40, 8, 1000})
        leaks.push_back(allocator.allocate(size, 8));
    EXPECT_TRUE(allocator.close());
    EXPECT_EQ(log.errorCount(), 3u);
    const std::size_t first = logged.find(hex(leaks[0]) + " leaked (40 bytes)");
    const std::size_t second = logged.find(hex(leaks[1]) + " leaked (8 bytes)");
    const std::size_t third = logged.find(hex(leaks[2]) + " leaked (1000 bytes)");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << logged;
    for (std::size_t i = 0; i < leaks.size(); ++i)
        ::operator delete (leaks[i], std::align_val_t{8});
}

TEST_F(AllocatorTest, ResetForgetsLiveAllocationsWithoutReport) {
    void* p = allocator.allocate(16, 8);
    allocator.reset();
    EXPECT_EQ(allocator.liveAllocations(), 0u);
    EXPECT_FALSE(allocator.close());
    EXPECT_EQ(logged, "");
    ::operator delete (p, std::align_val_t{8});
}

// The records of the global operator new (which calls these two): only while recording, and
// a block freed after the body, before the close, is no leak.
TEST_F(AllocatorTest, GlobalAllocationsAreReportedOnlyWhenRecordedAndNotFreed) {
    int blocks[4] = {};
    allocator.recordGlobalAllocation(&blocks[0], 40, 0);  // before the body: not recorded
    allocator.setRecordingGlobalAllocations(true);
    allocator.recordGlobalAllocation(&blocks[1], 41, 0);
    allocator.recordGlobalAllocation(&blocks[2], 42, 0);
    allocator.recordGlobalAllocation(&blocks[3], 43, 0);
    allocator.forgetGlobalAllocation(&blocks[1]);
    allocator.forgetGlobalAllocation(&blocks[0]);  // never recorded: nothing to forget
    allocator.setRecordingGlobalAllocations(false);
    allocator.forgetGlobalAllocation(&blocks[3]);  // freed by another thread after the body
    EXPECT_EQ(allocator.liveAllocations(), 1u);

    EXPECT_TRUE(allocator.close());
    const std::regex report{"^\\[gpa\\] \\(err\\): memory address " + hex(&blocks[2]) +
                            " leaked \\(42 bytes\\):\n    at [^\n]*AllocatorTest_"
                            "GlobalAllocationsAreReportedOnlyWhenRecordedAndNotFreed[^\n]*\n"};
    EXPECT_TRUE(std::regex_search(logged, report)) << logged;
    EXPECT_EQ(log.errorCount(), 1u);
    EXPECT_FALSE(allocator.close());
}

TEST_F(AllocatorTest, AnAddressFreedAndHandedOutAgainIsLiveAgain) {
    void* first = allocator.allocate(32, 8);
    allocator.deallocate(first, 32, 8);
    // The upstream may hand out the same address again; that is not a double free.
    void* second = allocator.allocate(32, 8);
    allocator.deallocate(second, 32, 8);
    EXPECT_FALSE(allocator.close());
}

using AllocatorDeathTest = AllocatorTest;

TEST_F(AllocatorDeathTest, BadFreesAreFatalStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int on_the_stack = 0;
    EXPECT_DEATH(allocator.deallocate(&on_the_stack, sizeof on_the_stack, alignof(int)),
                 "thread [0-9]+ panic: Invalid free of memory that was not allocated here: "
                 "memory address 0x[0-9a-f]+ \\(4 bytes, alignment 4\\)\n    at ");

    EXPECT_DEATH(
        {
            void* p = allocator.allocate(16, 8);
            allocator.deallocate(p, 16, 8);
            allocator.deallocate(p, 16, 8);
        },
        "panic: Double free: memory address 0x[0-9a-f]+ \\(16 bytes, alignment 8\\)\n    at ");

    EXPECT_DEATH(
        {
            void* p = allocator.allocate(16, 8);
            allocator.deallocate(p, 12, 8);
        },
        "panic: Invalid free: memory address 0x[0-9a-f]+ was allocated with 16 bytes, "
        "alignment 8, and freed with 12 bytes, alignment 8\n    at ");
}

}  // namespace
