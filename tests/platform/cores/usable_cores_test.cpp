#include "platform/cores/usable_cores.h"
#include "tests/support/scoped_env.h"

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

// AVI2ORV_CORES lowers the count, never raises it past the mask; a value that
// is no whole number from 1 up is ignored.
TEST_F(NarrowedMask, AreNoMoreThanTheEnvironmentAllows)
{
    if (!narrowTo(3)) GTEST_SKIP() << "fewer than 3 cores to run on";
    const struct {
        const char* value;
        int cores;
    } cases[] = {
        {nullptr, 3}, {"1", 1}, {"2", 2}, {"3", 3}, {"02", 2}, {"64", 3}, {"0", 3}, {"-1", 3}, {"", 3},
        {" 2", 3}, {"2 ", 3}, {"+2", 3}, {"2x", 3}, {"two", 3}, {"99999999999999999999", 3},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv limit("AVI2ORV_CORES", c.value);
        EXPECT_EQ(platform::UsableCores(), c.cores) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
