/*
 * Runs Redis commands over hiredis's blocking API: a command takes the mutex, connects first when
 * there is no context, sends its words with explicit lengths and copies the reply into a
 * RedisValue tree. A failed connect or a missing reply frees the context and answers Unavailable,
 * with the address and hiredis's reason in the detail, so the next command connects again. An
 * error reply from Redis answers Internal and keeps the connection.
 */
#include "bus/redis_client.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

namespace zelta::bus {

namespace {

Error unreachable(const RedisAddress& address, std::string why) {
    return Error{.code = ErrorCode::Unavailable,
                 .message = "The realtime bus cannot be reached at the moment",
                 .detail = "redis at " + address.shown() + ": " + std::move(why)};
}

// A recursive copy, taken before the reply is freed; nil and every other reply type come out as
// nil.
RedisValue value_of(const redisReply& reply) {
    RedisValue value;
    switch (reply.type) {
        case REDIS_REPLY_INTEGER:
            value.integer = reply.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            value.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_ARRAY:
            for (std::size_t i = 0; i < reply.elements; ++i) {
                value.items.push_back(value_of(*reply.element[i]));
            }
            break;
        default:
            value.nil = true;
            break;
    }
    return value;
}

}  // namespace

RedisClient::RedisClient(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

RedisClient::~RedisClient() { drop(); }

void RedisClient::drop() {
    if (context_ != nullptr) {
        redisFree(std::exchange(context_, nullptr));
    }
}

Result<void> RedisClient::connect() {
    // Example: 1500 ms is 1,500,000 µs, split into tv_sec 1 and tv_usec 500,000.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count();
    const timeval limit{.tv_sec = static_cast<time_t>(micros / 1'000'000),
                        .tv_usec = static_cast<suseconds_t>(micros % 1'000'000)};
    // hiredis returns null only when it cannot allocate the context; every other failure is
    // reported through err.
    context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, limit);
    if (context_ == nullptr) {
        return unreachable(address_, "out of memory");
    }
    if (context_->err != 0) {
        std::string why = context_->errstr;
        drop();
        return unreachable(address_, std::move(why));
    }
    // The same limit then bounds each read and write, so a command waits at most timeout_ for
    // Redis.
    redisSetTimeout(context_, limit);
    return {};
}

Result<RedisValue> RedisClient::command(const std::vector<std::string>& words) {
    // One command at a time: a hiredis context carries one request and its reply before the next.
    const std::lock_guard lock(mutex_);
    if (context_ == nullptr) {
        ZELTA_TRY(connect());
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& word : words) {
        argv.push_back(word.data());
        lengths.push_back(word.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (reply == nullptr) {
        // errstr is copied before drop() frees the context it lives in.
        std::string why = context_->errstr;
        drop();
        return unreachable(address_, std::move(why));
    }
    // Frees the reply on every return below, after value_of has copied what it needs.
    const std::unique_ptr<redisReply, decltype(&freeReplyObject)> owned(reply, &freeReplyObject);
    if (reply->type == REDIS_REPLY_ERROR) {
        return internal_error("redis: " + std::string(reply->str, reply->len));
    }
    return value_of(*reply);
}

}  // namespace zelta::bus
