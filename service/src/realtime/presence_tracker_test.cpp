#include "realtime/presence_tracker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zelta::realtime {
namespace {

TEST(PresenceTrackerTest, OnlineFromTheFirstSocketToTheEndOfTheLast) {
    PresenceTracker presence;
    EXPECT_TRUE(presence.connected("alice"));   // came online
    EXPECT_FALSE(presence.connected("alice"));  // a second window
    EXPECT_TRUE(presence.connected("bob"));
    EXPECT_FALSE(presence.disconnected("alice"));
    EXPECT_TRUE(presence.online("alice"));
    EXPECT_TRUE(presence.disconnected("alice"));  // went offline
    EXPECT_FALSE(presence.online("alice"));
    EXPECT_EQ(presence.online_count(), 1u);
    // A disconnect nobody connected is ignored rather than driving a count below zero.
    EXPECT_FALSE(presence.disconnected("alice"));
    EXPECT_TRUE(presence.connected("alice"));
}

TEST(PresenceTrackerTest, ConcurrentSocketsOfOneUserCountExactly) {
    PresenceTracker presence;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // One socket stays connected throughout; the others come and go on four threads.
    ASSERT_TRUE(presence.connected("alice"));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                EXPECT_FALSE(presence.connected("alice"));
                EXPECT_FALSE(presence.disconnected("alice"));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(presence.online("alice"));
    EXPECT_TRUE(presence.disconnected("alice"));
    EXPECT_EQ(presence.online_count(), 0u);
}

}  // namespace
}  // namespace zelta::realtime
