#include "realtime/cluster_presence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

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
        bool changes;  // the user came online or went offline
    } steps[] = {
        {"first socket, on the first instance", first, true, 1, true},
        {"a second device, on the second instance", second, true, 2, false},
        {"another window, on the first instance", first, true, 3, false},
        {"the first instance loses one", first, false, 2, false},
        {"the first instance loses its last", first, false, 1, false},
        {"the second instance loses the last anywhere", second, false, 0, true},
        {"back, on the second instance", second, true, 1, true},
    };
    std::int64_t lastVersion = 0;
    for (const auto& step : steps) {
        const auto count =
            step.connects ? step.instance.connected("u1") : step.instance.disconnected("u1");
        ASSERT_TRUE(count.ok()) << step.step << ": " << count.error().detail;
        EXPECT_EQ(count.value().sockets, step.total) << step.step;
        EXPECT_EQ(first.sockets("u1").value(), step.total) << step.step;
        EXPECT_EQ(second.sockets("u1").value(), step.total) << step.step;
        if (step.changes) {
            EXPECT_GT(count.value().version, lastVersion) << step.step;
            lastVersion = count.value().version;
        } else {
            EXPECT_EQ(count.value().version, 0) << step.step;
        }
    }
    // Others are counted apart.
    EXPECT_EQ(first.connected("u2").value().sockets, 1);
    EXPECT_EQ(second.disconnected("u1").value().sockets, 0);
}

// Two instances decide a user's changes at once, as sockets come and go on both. Whatever order
// the answers come back in, the versions order the changes as Redis decided them: sorted by
// version they alternate online, offline, online… and the last matches the count.
TEST_F(ClusterPresenceTest, VersionsOrderChangesDecidedAtOnceOnTwoInstances) {
    ClusterPresence first(client(), "first");
    ClusterPresence second(client(), "second");
    ASSERT_TRUE(first.heartbeat().ok() && second.heartbeat().ok());
    constexpr int kRounds = 150;
    struct Change {
        std::int64_t version;
        bool online;
    };
    std::vector<Change> decided[2];
    auto churn = [&](ClusterPresence& instance, std::vector<Change>& changes) {
        for (int round = 0; round < kRounds; ++round) {
            for (const bool connects : {true, false}) {
                const auto count =
                    connects ? instance.connected("u1") : instance.disconnected("u1");
                ASSERT_TRUE(count.ok()) << count.error().detail;
                if (count.value().version != 0) {
                    changes.push_back({count.value().version, connects});
                }
            }
        }
    };
    std::thread other([&] { churn(second, decided[1]); });
    churn(first, decided[0]);
    other.join();

    std::vector<Change> all = decided[0];
    all.insert(all.end(), decided[1].begin(), decided[1].end());
    std::sort(all.begin(), all.end(),
              [](const Change& a, const Change& b) { return a.version < b.version; });
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].online, i % 2 == 0) << "change " << i << " of " << all.size();
        if (i > 0) {
            ASSERT_LT(all[i - 1].version, all[i].version) << "change " << i;
        }
    }
    EXPECT_FALSE(all.back().online);
    EXPECT_EQ(first.sockets("u1").value(), 0);
}

// Versions come from Redis's clock, so that they keep growing when Redis loses what it kept.
TEST_F(ClusterPresenceTest, VersionsKeepGrowingAfterRedisForgetsThem) {
    ClusterPresence instance(client(), "only");
    ASSERT_TRUE(instance.heartbeat().ok());
    const auto before = instance.connected("u1").value().version;
    ASSERT_TRUE(client().command({"FLUSHALL"}).ok());
    ASSERT_TRUE(instance.heartbeat().ok());
    const auto after = instance.connected("u1").value().version;
    EXPECT_GT(after, before);
    // Microseconds since 1970: somewhere after 2020.
    EXPECT_GT(before, 1'577'836'800'000'000);
}

TEST_F(ClusterPresenceTest, TheUsersOfAStoppedInstanceAreSweptOfflineOnceAndOnlyIfNowhereElse) {
    ClusterPresence dying(client(), "dying", 300ms);
    ClusterPresence staying(client(), "staying", 300ms);
    ASSERT_TRUE(dying.heartbeat().ok() && staying.heartbeat().ok());
    const auto cameOnline = dying.connected("only-there").value().version;
    ASSERT_EQ(dying.connected("on-both").value().sockets, 1);
    ASSERT_EQ(staying.connected("on-both").value().sockets, 2);
    // While the instance is alive, nothing is swept.
    EXPECT_TRUE(staying.sweep().value().empty());

    // The dying instance stops renewing itself; the other keeps doing so.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(staying.heartbeat().ok());
    std::this_thread::sleep_for(200ms);
    // Expired: its sockets no longer count, even before a sweep.
    EXPECT_EQ(staying.sockets("only-there").value(), 0);
    EXPECT_EQ(staying.sockets("on-both").value(), 1);
    const auto gone = staying.sweep().value();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].userId, "only-there");
    // Going offline is a change later than coming online.
    EXPECT_GT(gone[0].version, cameOnline);
    // Reported once: a second sweep (by any instance) finds nothing more.
    EXPECT_TRUE(staying.sweep().value().empty());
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
