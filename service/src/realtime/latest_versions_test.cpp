#include "realtime/latest_versions.h"

#include <gtest/gtest.h>

namespace zelta::realtime {
namespace {

using namespace std::chrono_literals;
using Clock = LatestVersions::Clock;

TEST(LatestVersions, AVersionIsAdmittedOnlyWhenNewerThanEveryOneBeforeForItsKey) {
    const auto start = Clock::now();
    LatestVersions latest(10min, start);
    const struct {
        const char* step;
        const char* key;
        std::int64_t version;
        bool admitted;
    } steps[] = {
        {"the first of a key", "presence:u1", 5, true},
        {"an older one after it", "presence:u1", 4, false},
        {"the same one again", "presence:u1", 5, false},
        {"a newer one", "presence:u1", 9, true},
        {"another key, with a smaller version", "presence:u2", 1, true},
        {"the first key's next", "presence:u1", 10, true},
        {"the second key's older", "presence:u2", 0, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(latest.admit(step.key, step.version, start), step.admitted) << step.step;
    }
    EXPECT_EQ(latest.size(), 2u);
}

TEST(LatestVersions, AKeyIsRememberedForAtLeastOneSpanAndForgottenAfterTwoUntouched) {
    const auto start = Clock::now();
    LatestVersions latest(10min, start);
    ASSERT_TRUE(latest.admit("kept", 5, start));
    ASSERT_TRUE(latest.admit("idle", 5, start));

    // Into the next span: both are still known; one that is admitted again stays current.
    EXPECT_FALSE(latest.admit("kept", 4, start + 10min));
    EXPECT_TRUE(latest.admit("kept", 6, start + 11min));
    EXPECT_FALSE(latest.admit("idle", 5, start + 12min));

    // A span later still: the idle key is forgotten, the one touched last span is not.
    EXPECT_FALSE(latest.admit("kept", 6, start + 20min));
    EXPECT_TRUE(latest.admit("idle", 1, start + 21min));
    EXPECT_EQ(latest.size(), 2u);

    // Two spans with nothing admitted forget everything.
    EXPECT_TRUE(latest.admit("kept", 1, start + 45min));
    EXPECT_EQ(latest.size(), 1u);
}

}  // namespace
}  // namespace zelta::realtime
