#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bus/redis_bus.h"
#include "common/result.h"

struct redisContext;

namespace zelta::bus {

// A Redis answer: an integer, a string (also status text) or a list of answers; nil is an empty
// list marked `nil`.
struct RedisValue {
    std::int64_t integer = 0;
    std::string text{};
    std::vector<RedisValue> items{};
    bool nil = false;
};

// A blocking connection to Redis for short commands (scripts, counters), shared by threads one
// command at a time. A command that fails for want of Redis answers Unavailable and drops the
// connection; the next command connects again. Each command waits at most `timeout`.
class RedisClient {
public:
    explicit RedisClient(RedisAddress address,
                         std::chrono::milliseconds timeout = std::chrono::seconds(1));
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Runs one command, its words sent as they are (binary-safe). An error answer from Redis
    // (a script's mistake, say) is Internal.
    [[nodiscard]] Result<RedisValue> command(const std::vector<std::string>& words);

private:
    Result<void> connect();
    void drop();

    const RedisAddress address_;
    const std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    redisContext* context_ = nullptr;
};

}  // namespace zelta::bus
