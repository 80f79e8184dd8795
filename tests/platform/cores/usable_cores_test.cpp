#include "platform/cores/usable_cores.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// Runs the test under a narrower affinity mask, as taskset would start it.
class NarrowedMask : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0); }
    void TearDown() override { sched_setaffinity(0, sizeof saved_, &saved_); }

    // The first `count` cores of the mask the test started with; false when it has fewer.
    bool narrowTo(int count)
    {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &mask);
                ++taken;
            }
        return taken == count && sched_setaffinity(0, sizeof mask, &mask) == 0;
    }

    cpu_set_t saved_;
};

TEST_F(NarrowedMask, CountsTheCoresOfTheMaskNotOfTheMachine)
{
    for (int count : {1, 2, 3}) {
        if (!narrowTo(count)) GTEST_SKIP() << "fewer than " << count << " cores to run on";
        EXPECT_EQ(platform::UsableCores(), count);
    }
}

}  // namespace
