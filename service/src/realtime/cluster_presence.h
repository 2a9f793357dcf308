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
class ClusterPresence {
public:
    // How long an instance counts as alive after its last heartbeat.
    static constexpr auto kAliveFor = std::chrono::seconds(15);

    ClusterPresence(bus::RedisClient& redis, std::string instanceId,
                    std::chrono::milliseconds aliveFor = kAliveFor);

    // Counts a socket of the user on this instance; answers the user's sockets on all instances.
    [[nodiscard]] Result<std::int64_t> connected(std::string_view userId);
    // Stops counting one; answers what is left on all instances.
    [[nodiscard]] Result<std::int64_t> disconnected(std::string_view userId);
    // The user's sockets on all live instances.
    [[nodiscard]] Result<std::int64_t> sockets(std::string_view userId);

    // How often a running instance should call heartbeat() and sweep(): a third of its lease.
    std::chrono::milliseconds tend_every() const { return aliveFor_ / 3; }

    // Keeps this instance alive for another `aliveFor`.
    [[nodiscard]] Result<void> heartbeat();
    // Takes away the counts of instances that stopped renewing their key; answers the users
    // left with no socket on any instance (each reported once, to one sweeper).
    [[nodiscard]] Result<std::vector<std::string>> sweep();

private:
    // Adds `change` ("1" or "-1") to this instance's count; answers the total on all instances.
    Result<std::int64_t> count(std::string_view userId, std::string_view change);

    bus::RedisClient& redis_;
    const std::string instanceId_;
    const std::chrono::milliseconds aliveFor_;
};

}  // namespace zelta::realtime
