#include "realtime/relay_grants.h"

#include <gtest/gtest.h>

namespace zelta::realtime {
namespace {

using namespace std::chrono_literals;
using Clock = RelayGrants::Clock;

TEST(RelayGrants, AGrantHoldsForItsKeyInItsEpochAndForABoundedTime) {
    const auto start = Clock::now();
    RelayGrants grants;
    grants.grant("call|c1|u2", 7, start);
    const struct {
        const char* name;
        const char* key;
        std::uint64_t epoch;
        Clock::time_point at;
        bool holds;
    } cases[] = {
        {"the same relay, at once", "call|c1|u2", 7, start, true},
        {"the same relay, just inside the bound", "call|c1|u2", 7,
         start + RelayGrants::kHoldFor - 1ms, true},
        {"the same relay, at the bound", "call|c1|u2", 7, start + RelayGrants::kHoldFor, false},
        {"after a membership changed somewhere", "call|c1|u2", 8, start, false},
        {"another peer", "call|c1|u3", 7, start, false},
        {"another chat", "call|c2|u2", 7, start, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grants.holds(c.key, c.epoch, c.at), c.holds) << c.name;
    }
    // Granted again in the new epoch, it holds there.
    grants.grant("call|c1|u2", 8, start + 1s);
    EXPECT_TRUE(grants.holds("call|c1|u2", 8, start + 2s));
}

TEST(RelayGrants, TooManyAtOnceAreAllDropped) {
    const auto now = Clock::now();
    RelayGrants grants;
    for (std::size_t i = 0; i < RelayGrants::kMaxGrants; ++i) {
        grants.grant("peer" + std::to_string(i), 1, now);
    }
    EXPECT_TRUE(grants.holds("peer0", 1, now));
    // Granting one already kept keeps the rest.
    grants.grant("peer1", 1, now);
    EXPECT_TRUE(grants.holds("peer0", 1, now));
    grants.grant("one more", 1, now);
    EXPECT_FALSE(grants.holds("peer0", 1, now));
    EXPECT_TRUE(grants.holds("one more", 1, now));
}

}  // namespace
}  // namespace zelta::realtime
