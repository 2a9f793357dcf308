#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "bus/message_bus.h"
#include "common/result.h"

namespace zelta::bus {

// Where --pubsub says Redis is: "redis://HOST:PORT" (the port defaults to 6379).
struct RedisAddress {
    std::string host{};
    unsigned short port = 6379;

    std::string shown() const { return "redis://" + host + ":" + std::to_string(port); }
};

// Checks `text` without connecting; a BadRequest error names the flag and what is wrong.
[[nodiscard]] Result<RedisAddress> parse_pubsub_url(std::string_view text);

// The channel every instance publishes to and subscribes to.
constexpr std::string_view kRedisChannel = "zelta:realtime:v2";

// The bus over Redis pub/sub, on two hiredis connections (one subscribed to the channel, one
// publishing) driven by the service's own io_context. A lost connection is logged once and made
// again, with growing pauses up to 5 s, until Redis answers; the subscription is then renewed.
// While either connection is down the bus is unreachable: publish() answers false, and a message
// whose connection was lost before Redis took it is logged as possibly undelivered.
class RedisBus final : public MessageBus {
public:
    RedisBus(boost::asio::io_context& io, RedisAddress address,
             std::string channel = std::string(kRedisChannel));
    // Closes both connections. When the io_context still runs, it must run on other threads
    // until this returns.
    ~RedisBus() override;
    RedisBus(const RedisBus&) = delete;
    RedisBus& operator=(const RedisBus&) = delete;

    // Connects (in the background). Call once, after on_message().
    void start();

    bool publish(std::string message) override;
    void on_message(Listener listener) override;
    BusState state() const override;

private:
    class Impl;
    boost::asio::io_context& io_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace zelta::bus
