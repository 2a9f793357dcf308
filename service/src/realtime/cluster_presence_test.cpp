#include "realtime/cluster_presence.h"

#include <gtest/gtest.h>

#include <thread>

#include "bus/redis_test_support.h"

namespace zelta::realtime {
namespace {

using namespace std::chrono_literals;
using bus::testing_support::free_port;
using bus::testing_support::RedisServer;

class ClusterPresenceTest : public ::testing::Test {
protected:
    ClusterPresenceTest() : redis_(free_port()) {}

    // A connection of its own for each instance, as each instance has.
    bus::RedisClient& client() {
        return *clients_.emplace_back(std::make_unique<bus::RedisClient>(
            bus::RedisAddress{.host = "127.0.0.1", .port = redis_.port()}));
    }

    // Redis takes a moment to listen after it starts.
    void SetUp() override {
        auto& probe = client();
        for (int attempt = 0; attempt < 100 && !probe.command({"PING"}); ++attempt) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(probe.command({"PING"}).ok());
    }

    RedisServer redis_;
    std::vector<std::unique_ptr<bus::RedisClient>> clients_;
};

TEST_F(ClusterPresenceTest, AUserIsOnlineFromTheFirstSocketAnywhereToTheLastEverywhere) {
    ClusterPresence first(client(), "first");
    ClusterPresence second(client(), "second");
    ASSERT_TRUE(first.heartbeat().ok() && second.heartbeat().ok());
    const struct {
        const char* step;
        ClusterPresence& instance;
        bool connects;
        std::int64_t total;
    } steps[] = {
        {"first socket, on the first instance", first, true, 1},
        {"a second device, on the second instance", second, true, 2},
        {"another window, on the first instance", first, true, 3},
        {"the first instance loses one", first, false, 2},
        {"the first instance loses its last", first, false, 1},
        {"the second instance loses the last anywhere", second, false, 0},
    };
    for (const auto& step : steps) {
        const auto total =
            step.connects ? step.instance.connected("u1") : step.instance.disconnected("u1");
        ASSERT_TRUE(total.ok()) << step.step << ": " << total.error().detail;
        EXPECT_EQ(total.value(), step.total) << step.step;
        EXPECT_EQ(first.sockets("u1").value(), step.total) << step.step;
        EXPECT_EQ(second.sockets("u1").value(), step.total) << step.step;
    }
    // Others are counted apart.
    EXPECT_EQ(first.connected("u2").value(), 1);
    EXPECT_EQ(second.sockets("u1").value(), 0);
}

TEST_F(ClusterPresenceTest, TheUsersOfAStoppedInstanceAreSweptOfflineOnceAndOnlyIfNowhereElse) {
    ClusterPresence dying(client(), "dying", 300ms);
    ClusterPresence staying(client(), "staying", 300ms);
    ASSERT_TRUE(dying.heartbeat().ok() && staying.heartbeat().ok());
    ASSERT_EQ(dying.connected("only-there").value(), 1);
    ASSERT_EQ(dying.connected("on-both").value(), 1);
    ASSERT_EQ(staying.connected("on-both").value(), 2);
    // While the instance is alive, nothing is swept.
    EXPECT_EQ(staying.sweep().value(), std::vector<std::string>{});

    // The dying instance stops renewing itself; the other keeps doing so.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(staying.heartbeat().ok());
    std::this_thread::sleep_for(200ms);
    // Expired: its sockets no longer count, even before a sweep.
    EXPECT_EQ(staying.sockets("only-there").value(), 0);
    EXPECT_EQ(staying.sockets("on-both").value(), 1);
    EXPECT_EQ(staying.sweep().value(), std::vector<std::string>{"only-there"});
    // Reported once: a second sweep (by any instance) finds nothing more.
    EXPECT_EQ(staying.sweep().value(), std::vector<std::string>{});
    EXPECT_EQ(staying.sockets("on-both").value(), 1);
}

TEST_F(ClusterPresenceTest, WithoutRedisEveryCallIsUnavailable) {
    ClusterPresence presence(client(), "alone");
    redis_.kill();
    const auto total = presence.connected("u1");
    ASSERT_FALSE(total.ok());
    EXPECT_EQ(total.error().code, ErrorCode::Unavailable);
    EXPECT_EQ(presence.heartbeat().error().code, ErrorCode::Unavailable);
    // Back, the next call connects again.
    redis_.start();
    bool answered = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        answered = presence.connected("u1").ok();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace zelta::realtime
