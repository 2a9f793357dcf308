/*
 * Checks three behaviours of the throttle: the sliding window, the per-address count across
 * accounts, and the bound on tracked keys. Each test uses explicit policies and times offset from
 * one fixed start.
 */
#include "handlers/auth/login_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::auth {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

const TimePoint kStart = from_unix_ms(1'700'000'000'000);

TEST(LoginThrottleTest, WindowSlidesFailureByFailure) {
    LoginThrottle throttle({.maxFailures = 3, .window = minutes(10)},
                           {.maxFailures = 100, .window = minutes(10)});
    // Failures at 0, 2 and 4 minutes: blocked until the first leaves the window at 10.
    for (const int minute : {0, 2, 4}) {
        EXPECT_FALSE(throttle.blocked_for("ann", "a", kStart + minutes(minute)));
        throttle.record_failure("ann", "a", kStart + minutes(minute));
    }
    EXPECT_EQ(throttle.blocked_for("ann", "a", kStart + minutes(4)), seconds(360));
    // The login is lower-cased, so "Ann" shares ann's count, and the unused address adds nothing;
    // 1 second remains before minute 10.
    EXPECT_EQ(throttle.blocked_for("Ann", "other", kStart + minutes(9) + seconds(59)), seconds(1));
    EXPECT_FALSE(throttle.blocked_for("ann", "a", kStart + minutes(10)));
    // One more failure at 10 fills the window again (2, 4, 10): blocked until 12.
    throttle.record_failure("ann", "a", kStart + minutes(10));
    // The window now holds 2, 4 and 10; its front expires at minute 12, two minutes away.
    EXPECT_EQ(throttle.blocked_for("ann", "a", kStart + minutes(10)), seconds(120));
    EXPECT_FALSE(throttle.blocked_for("bea", "b", kStart + minutes(10)));
}

TEST(LoginThrottleTest, AddressLimitCountsEveryAccountAndOutlivesSuccess) {
    LoginThrottle throttle({.maxFailures = 100, .window = minutes(15)},
                           {.maxFailures = 3, .window = minutes(15)});
    for (const auto* account : {"a", "b", "c"}) {
        throttle.record_failure(account, "203.0.113.1", kStart);
        // Each success clears that account's count, but the address keeps all three failures.
        throttle.record_success(account);
    }
    // All three failures happened at kStart, so the wait is the whole 15-minute window.
    EXPECT_EQ(throttle.blocked_for("d", "203.0.113.1", kStart), seconds(900));
    EXPECT_FALSE(throttle.blocked_for("d", "203.0.113.2", kStart));
}

TEST(LoginThrottleTest, StaysWithinItsKeyBudget) {
    LoginThrottle throttle({.maxFailures = 1, .window = minutes(15)},
                           {.maxFailures = 1000, .window = minutes(15)}, 10);
    for (int i = 0; i < 50; ++i) {
        // An account limit of 1 blocks every recorded account, so blocked_for shows whether a key
        // is still remembered.
        throttle.record_failure("user" + std::to_string(i), "a" + std::to_string(i), kStart);
    }
    // The most recent accounts are still remembered; old ones may have been dropped.
    EXPECT_TRUE(throttle.blocked_for("user49", "x", kStart));
    int remembered = 0;
    for (int i = 0; i < 50; ++i) {
        remembered += throttle.blocked_for("user" + std::to_string(i), "x", kStart) ? 1 : 0;
    }
    EXPECT_LE(remembered, 10);
}

}  // namespace
}  // namespace zelta::auth
