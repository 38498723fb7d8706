/*
 * Checks two preparations made at startup: choosing a larger soft stack limit and filling closed
 * standard streams. The first is tested as a pure decision on given limits, without touching the
 * process. The second works on the real descriptor 0 of the test process, which must be restored
 * before an assertion can leave the test.
 */
#include "runner/startup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra_runner {
namespace {

constexpr rlim_t mib = 1024 * 1024;

// new_soft is compared only in rows where raise is true; the 0 in the others is a filler.
struct StackCase {
    rlim_t soft, hard;
    bool raise;
    rlim_t new_soft;
};

TEST(Startup, StackLimitIsRaisedOnlyWhenSmallerAndNeverAboveTheHardLimit) {
    // The goal is 16 MiB, cut to the hard limit: soft 8 with hard 12 gives 12, and soft 8 with
    // hard 8 leaves nothing to gain.
    const StackCase cases[] = {
        {8 * mib, RLIM_INFINITY, true, 16 * mib},
        {8 * mib, 32 * mib, true, 16 * mib},
        {8 * mib, 12 * mib, true, 12 * mib},
        {16 * mib - 1, RLIM_INFINITY, true, 16 * mib},
        {8 * mib, 8 * mib, false, 0},  // already at the hard limit
        {16 * mib, RLIM_INFINITY, false, 0},
        {64 * mib, RLIM_INFINITY, false, 0},  // never lowered
        {RLIM_INFINITY, RLIM_INFINITY, false, 0},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "soft " << c.soft << " hard " << c.hard);
        rlim_t new_soft = 0;
        EXPECT_EQ(stackLimitNeedsRaise({c.soft, c.hard}, new_soft), c.raise);
        if (c.raise) {
            EXPECT_EQ(new_soft, c.new_soft);
        }
    }
}

TEST(Startup, AClosedStandardStreamIsReopenedOnDevNull) {
    struct stat dev_null;
    ASSERT_EQ(::stat("/dev/null", &dev_null), 0);
    // Standard input is closed for the test and put back afterwards.
    const int saved = ::dup(0);
    // A copy numbered 3 or higher means that 0, 1 and 2 were all open, so closing 0 leaves exactly
    // one gap.
    ASSERT_GE(saved, 3);
    ::close(0);
    // The lowest bit of the mask stands for descriptor 0.
    EXPECT_EQ(keepStandardStreamsOpen(), 0b001u);
    struct stat now;
    // Kept in a variable so that standard input is put back before ASSERT_TRUE can return from the
    // test.
    const bool open = ::fstat(0, &now) == 0;
    ::dup2(saved, 0);
    ::close(saved);
    ASSERT_TRUE(open);
    EXPECT_EQ(now.st_rdev, dev_null.st_rdev);
    // Open streams are left as they are: no further descriptor was opened.
    EXPECT_EQ(keepStandardStreamsOpen(), 0u);
    const int next = ::open("/dev/null", O_RDONLY);
    // open() returns the lowest free number. saved was just closed, so getting it again shows that
    // the call above took no descriptor.
    EXPECT_EQ(next, saved);
    ::close(next);
}

}  // namespace
}  // namespace vyra_runner
