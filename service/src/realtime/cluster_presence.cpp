/*
 * Keeps each user's socket count per instance in Redis and decides presence changes inside Lua
 * scripts, so a change and its version are decided in one atomic step. connected and disconnected
 * go through count with +1 or -1. sockets reads the live total, heartbeat renews this instance's
 * expiring key, and sweep clears instances whose key has expired. All shared state lives in Redis;
 * the object holds only the client, this instance's id and the lease length.
 */
#include "realtime/cluster_presence.h"

namespace zelta::realtime {

namespace {

// Each prefix is joined directly to a user or instance id, with no separator added by key().
constexpr std::string_view kPresencePrefix = "zelta:presence:v1:";
constexpr std::string_view kAlivePrefix = "zelta:instance:v1:";
constexpr std::string_view kInstances = "zelta:instances:v1";
constexpr std::string_view kInstanceUsersPrefix = "zelta:instance-users:v1:";
constexpr std::string_view kVersionPrefix = "zelta:presence-version:v1:";

// Lua run atomically by Redis, the functions every script below starts with. `live_total` sums
// the counts of the instances whose key is alive (the caller's own always counts: it is running
// the script).
constexpr std::string_view kFunctions = R"lua(
local function live_total(key, self, alivePrefix)
  local total = 0
  local fields = redis.call('HGETALL', key)
  for i = 1, #fields, 2 do
    if fields[i] == self or redis.call('EXISTS', alivePrefix .. fields[i]) == 1 then
      total = total + tonumber(fields[i + 1])
    end
  end
  return total
end

-- The version of a presence change decided now: Redis's clock in microseconds, or one past the
-- last version when that is not behind it. Kept for a day; after that the clock is ahead anyway.
-- Formatted with %.0f: Lua's own number formatting would round 16 digits.
local function next_version(key)
  local now = redis.call('TIME')
  local version = tonumber(now[1]) * 1000000 + tonumber(now[2])
  local last = tonumber(redis.call('GET', key) or '0')
  if version <= last then
    version = last + 1
  end
  redis.call('SET', key, string.format('%.0f', version), 'EX', 86400)
  return version
end
)lua";

// KEYS: presence hash, instance-users set, version key. ARGV: instance id, user id, alive prefix,
// +1 or -1. Answers the total on all instances and the version of the change, 0 for none.
constexpr std::string_view kCount = R"lua(
local change = tonumber(ARGV[4])
local count = redis.call('HINCRBY', KEYS[1], ARGV[1], change)
if count <= 0 then
  redis.call('HDEL', KEYS[1], ARGV[1])
  redis.call('SREM', KEYS[2], ARGV[2])
else
  redis.call('SADD', KEYS[2], ARGV[2])
end
local total = live_total(KEYS[1], ARGV[1], ARGV[3])
local version = 0
if (change > 0 and total == 1) or (change < 0 and total == 0) then
  version = next_version(KEYS[3])
end
return {total, version}
)lua";

// KEYS: presence hash. ARGV: instance id, alive prefix.
constexpr std::string_view kTotal = R"lua(
return live_total(KEYS[1], ARGV[1], ARGV[2])
)lua";

// KEYS: instances set. ARGV: the sweeping instance, alive prefix, presence prefix,
// instance-users prefix, version prefix. Answers the users the dead instances left with no socket
// anywhere, each followed by the version of their going offline.
constexpr std::string_view kSweep = R"lua(
local gone = {}
for _, dead in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if dead ~= ARGV[1] and redis.call('EXISTS', ARGV[2] .. dead) == 0 then
    redis.call('SREM', KEYS[1], dead)
    local usersKey = ARGV[4] .. dead
    for _, user in ipairs(redis.call('SMEMBERS', usersKey)) do
      local key = ARGV[3] .. user
      redis.call('HDEL', key, dead)
      if live_total(key, ARGV[1], ARGV[2]) == 0 then
        table.insert(gone, user)
        table.insert(gone, next_version(ARGV[5] .. user))
      end
    end
    redis.call('DEL', usersKey)
  end
end
return gone
)lua";

// Each call puts the shared functions in front of its body, so every script can call live_total
// and next_version. EVAL receives the whole text each time.
std::string script(std::string_view body) { return std::string(kFunctions) + std::string(body); }

std::string key(std::string_view prefix, std::string_view id) {
    return std::string(prefix) + std::string(id);
}

}  // namespace

ClusterPresence::ClusterPresence(bus::RedisClient& redis, std::string instanceId,
                                 std::chrono::milliseconds aliveFor)
    : redis_(redis), instanceId_(std::move(instanceId)), aliveFor_(aliveFor) {}

Result<ClusterPresence::Count> ClusterPresence::connected(std::string_view userId) {
    // The change goes to the script as text, which tonumber turns back into an integer.
    return count(userId, "1");
}

Result<ClusterPresence::Count> ClusterPresence::disconnected(std::string_view userId) {
    return count(userId, "-1");
}

Result<ClusterPresence::Count> ClusterPresence::count(std::string_view userId,
                                                      std::string_view change) {
    // Three keys, then four arguments, in the order the Lua reads them as KEYS[1..3] and
    // ARGV[1..4]. A version is given only when the total becomes 1 after +1 or 0 after -1. For
    // example, with one socket on another live instance, a connect here gives a total of 2 and a
    // version of 0.
    ZELTA_TRY_ASSIGN(const auto answer,
                     redis_.command({"EVAL", script(kCount), "3", key(kPresencePrefix, userId),
                                     key(kInstanceUsersPrefix, instanceId_),
                                     key(kVersionPrefix, userId), instanceId_, std::string(userId),
                                     std::string(kAlivePrefix), std::string(change)}));
    // The script always answers the total and the version, so any other size means the reply
    // cannot be read as a Count.
    if (answer.items.size() != 2) {
        return internal_error("the presence count answered " + std::to_string(answer.items.size()) +
                              " values, not 2");
    }
    return Count{.sockets = answer.items[0].integer, .version = answer.items[1].integer};
}

Result<std::int64_t> ClusterPresence::sockets(std::string_view userId) {
    // This instance's own count is included even before its first heartbeat, because live_total
    // counts the caller's field without checking its alive key.
    ZELTA_TRY_ASSIGN(const auto total,
                     redis_.command({"EVAL", script(kTotal), "1", key(kPresencePrefix, userId),
                                     instanceId_, std::string(kAlivePrefix)}));
    return total.integer;
}

Result<void> ClusterPresence::heartbeat() {
    // The alive key is set before the id joins the instances set. On the first heartbeat the id is
    // therefore never listed without its key, so a sweep cannot take it for dead in between.
    ZELTA_TRY(redis_.command(
        {"SET", key(kAlivePrefix, instanceId_), "1", "PX", std::to_string(aliveFor_.count())}));
    // If setting the key fails, ZELTA_TRY returns first and the id is not added.
    ZELTA_TRY(redis_.command({"SADD", std::string(kInstances), instanceId_}));
    return {};
}

Result<std::vector<ClusterPresence::Gone>> ClusterPresence::sweep() {
    // The script skips the sweeping instance and takes each instance whose alive key is gone out
    // of the instances set. It then removes that instance's field from each of its users' hashes
    // and deletes its users set, all in one atomic run, so a later sweeper finds nothing left and
    // each user is reported once.
    ZELTA_TRY_ASSIGN(
        const auto answer,
        redis_.command({"EVAL", script(kSweep), "1", std::string(kInstances), instanceId_,
                        std::string(kAlivePrefix), std::string(kPresencePrefix),
                        std::string(kInstanceUsersPrefix), std::string(kVersionPrefix)}));
    // The answer alternates user id and version, so an odd count cannot be paired.
    if (answer.items.size() % 2 != 0) {
        return internal_error("the presence sweep answered an odd number of values");
    }
    std::vector<Gone> gone;
    for (std::size_t i = 0; i < answer.items.size(); i += 2) {
        // Even items are user ids read as text and odd items are versions read as integers,
        // matching the order the sweep script inserts them.
        gone.push_back({.userId = answer.items[i].text, .version = answer.items[i + 1].integer});
    }
    return gone;
}

}  // namespace zelta::realtime
