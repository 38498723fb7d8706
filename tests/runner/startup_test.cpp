#include "runner/startup.hpp"

#include <gtest/gtest.h>

namespace vyra_runner {
namespace {

constexpr rlim_t mib = 1024 * 1024;

struct StackCase {
    rlim_t soft, hard;
    bool raise;
    rlim_t new_soft;
};

TEST(Startup, StackLimitIsRaisedOnlyWhenSmallerAndNeverAboveTheHardLimit) {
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

}  // namespace
}  // namespace vyra_runner
