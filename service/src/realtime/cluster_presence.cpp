#include "realtime/cluster_presence.h"

namespace zelta::realtime {

namespace {

constexpr std::string_view kPresencePrefix = "zelta:presence:v1:";
constexpr std::string_view kAlivePrefix = "zelta:instance:v1:";
constexpr std::string_view kInstances = "zelta:instances:v1";
constexpr std::string_view kInstanceUsersPrefix = "zelta:instance-users:v1:";

// Lua run atomically by Redis. `live_total` sums the counts of the instances whose key is alive
// (the caller's own always counts: it is running the script).
constexpr std::string_view kLiveTotal = R"lua(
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
)lua";

// KEYS: presence hash, instance-users set. ARGV: instance id, user id, alive prefix, +1 or -1.
constexpr std::string_view kCount = R"lua(
local count = redis.call('HINCRBY', KEYS[1], ARGV[1], tonumber(ARGV[4]))
if count <= 0 then
  redis.call('HDEL', KEYS[1], ARGV[1])
  redis.call('SREM', KEYS[2], ARGV[2])
else
  redis.call('SADD', KEYS[2], ARGV[2])
end
return live_total(KEYS[1], ARGV[1], ARGV[3])
)lua";

// KEYS: presence hash. ARGV: instance id, alive prefix.
constexpr std::string_view kTotal = R"lua(
return live_total(KEYS[1], ARGV[1], ARGV[2])
)lua";

// KEYS: instances set. ARGV: the sweeping instance, alive prefix, presence prefix,
// instance-users prefix. Answers the users the dead instances left with no socket anywhere.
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
      end
    end
    redis.call('DEL', usersKey)
  end
end
return gone
)lua";

std::string script(std::string_view body) { return std::string(kLiveTotal) + std::string(body); }

std::string key(std::string_view prefix, std::string_view id) {
    return std::string(prefix) + std::string(id);
}

}  // namespace

ClusterPresence::ClusterPresence(bus::RedisClient& redis, std::string instanceId,
                                 std::chrono::milliseconds aliveFor)
    : redis_(redis), instanceId_(std::move(instanceId)), aliveFor_(aliveFor) {}

Result<std::int64_t> ClusterPresence::connected(std::string_view userId) {
    return count(userId, "1");
}

Result<std::int64_t> ClusterPresence::disconnected(std::string_view userId) {
    return count(userId, "-1");
}

Result<std::int64_t> ClusterPresence::count(std::string_view userId, std::string_view change) {
    ZELTA_TRY_ASSIGN(
        const auto total,
        redis_.command({"EVAL", script(kCount), "2", key(kPresencePrefix, userId),
                        key(kInstanceUsersPrefix, instanceId_), instanceId_, std::string(userId),
                        std::string(kAlivePrefix), std::string(change)}));
    return total.integer;
}

Result<std::int64_t> ClusterPresence::sockets(std::string_view userId) {
    ZELTA_TRY_ASSIGN(const auto total,
                     redis_.command({"EVAL", script(kTotal), "1", key(kPresencePrefix, userId),
                                     instanceId_, std::string(kAlivePrefix)}));
    return total.integer;
}

Result<void> ClusterPresence::heartbeat() {
    ZELTA_TRY(redis_.command(
        {"SET", key(kAlivePrefix, instanceId_), "1", "PX", std::to_string(aliveFor_.count())}));
    ZELTA_TRY(redis_.command({"SADD", std::string(kInstances), instanceId_}));
    return {};
}

Result<std::vector<std::string>> ClusterPresence::sweep() {
    ZELTA_TRY_ASSIGN(
        const auto gone,
        redis_.command({"EVAL", script(kSweep), "1", std::string(kInstances), instanceId_,
                        std::string(kAlivePrefix), std::string(kPresencePrefix),
                        std::string(kInstanceUsersPrefix)}));
    std::vector<std::string> users;
    for (const auto& user : gone.items) {
        users.push_back(user.text);
    }
    return users;
}

}  // namespace zelta::realtime
