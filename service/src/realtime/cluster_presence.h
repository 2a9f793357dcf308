#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/redis_client.h"
#include "common/result.h"

namespace zelta::realtime {

// Each user's sockets counted over every instance on one Redis, so that a user is online from
// their first socket on any instance to the end of their last on all of them. Each instance
// counts under its own id and keeps a key alive while it runs; an instance that dies stops
// renewing it, and the first instance to sweep after it expires takes its counts away, learning
// which users that left with no socket anywhere. Thread-safe.
//
// Keys (documented for other implementations on the same Redis):
//   zelta:presence:v1:<userId>         hash: instance id → that instance's socket count
//   zelta:instance:v1:<instanceId>     "1", expiring kAliveFor after the last heartbeat
//   zelta:instances:v1                 set of the instance ids that have counted anything
//   zelta:instance-users:v1:<instance> set of the users that instance has counted
//   zelta:presence-version:v1:<userId> the version of the user's last presence change
//
// Each change of a user's presence (online with their first socket anywhere, offline with their
// last) is given a version in the same atomic step that decides it: the larger of Redis's clock
// in microseconds and the last version plus one. Instances store and announce a change after
// it is decided, so their announcements can cross; the version tells which is the later.
class ClusterPresence {
public:
    // How long an instance counts as alive after its last heartbeat.
    static constexpr auto kAliveFor = std::chrono::seconds(15);

    // The user's sockets on all instances after a change, and the version of the presence
    // change it made: 0 when the user was online before and after.
    struct Count {
        std::int64_t sockets = 0;
        std::int64_t version = 0;
    };
    // A user that a stopped instance left with no socket anywhere.
    struct Gone {
        std::string userId;
        std::int64_t version = 0;
        bool operator==(const Gone&) const = default;
    };

    ClusterPresence(bus::RedisClient& redis, std::string instanceId,
                    std::chrono::milliseconds aliveFor = kAliveFor);

    // Counts a socket of the user on this instance: the first anywhere makes a change.
    [[nodiscard]] Result<Count> connected(std::string_view userId);
    // Stops counting one: the last anywhere makes a change.
    [[nodiscard]] Result<Count> disconnected(std::string_view userId);
    // The user's sockets on all live instances.
    [[nodiscard]] Result<std::int64_t> sockets(std::string_view userId);

    // How often a running instance should call heartbeat() and sweep(): a third of its lease.
    std::chrono::milliseconds tend_every() const { return aliveFor_ / 3; }

    // Keeps this instance alive for another `aliveFor`.
    [[nodiscard]] Result<void> heartbeat();
    // Takes away the counts of instances that stopped renewing their key; answers the users
    // left with no socket on any instance (each reported once, to one sweeper).
    [[nodiscard]] Result<std::vector<Gone>> sweep();

private:
    // Adds `change` ("1" or "-1") to this instance's count.
    Result<Count> count(std::string_view userId, std::string_view change);

    bus::RedisClient& redis_;
    const std::string instanceId_;
    const std::chrono::milliseconds aliveFor_;
};

}  // namespace zelta::realtime
