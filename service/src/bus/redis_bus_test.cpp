/*
 * Exercises RedisBus against a private redis-server that the fixture starts on a free loopback
 * port, and tests parse_pubsub_url on its own. The fixture runs one io_context on a background
 * thread, kept alive by a work guard, and every bus it hands out gets its listener before start(),
 * as RedisBus asks. Listeners run on that thread and pass messages to a Heard, which the test
 * thread waits on. Reachability is polled with eventually(), since connecting and reconnecting
 * happen in the background.
 */
#include "bus/redis_bus.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/redis_test_support.h"

namespace zelta::bus {
namespace {

using namespace std::chrono_literals;
using testing_support::free_port;
using testing_support::RedisServer;

// What a bus heard, waited on from the test's thread.
class Heard {
public:
    // Called from the io_context thread by a listener; notifying under the lock wakes any wait_for
    // so it checks the count again.
    void add(std::string message) {
        const std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        changed_.notify_all();
    }

    // The messages heard once at least `count` are in, or all heard within 10 s.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups; on timeout the partial list comes back,
        // so a failing EXPECT_EQ shows what did arrive instead of hanging.
        changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
        // Returns a copy made under the lock, so the caller can compare it while the listener
        // keeps adding.
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
};

// Waits up to 15 s for `condition`, checking every 20 ms.
bool eventually(const std::function<bool()>& condition) {
    // 15 s leaves room for several reconnect attempts, whose pauses grow up to 5 s each.
    const auto giveUp = std::chrono::steady_clock::now() + 15s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class RedisBusTest : public ::testing::Test {
protected:
    // Members start in declaration order, so redis_ is already running before the io thread starts
    // in the body.
    RedisBusTest() : redis_(free_port()) {
        thread_ = std::thread([this] { io_.run(); });
    }
    // Order matters: the buses are destroyed while io_ still runs on thread_, which the RedisBus
    // destructor requires; only then are the guard dropped and io_ stopped, so run() returns and
    // join() finishes.
    ~RedisBusTest() override {
        buses_.clear();
        work_.reset();
        io_.stop();
        thread_.join();
    }

    // A started bus on the test's Redis, its messages collected in `heard`.
    RedisBus& bus(Heard& heard) {
        // Each bus sits behind a unique_ptr, so the returned reference stays valid when later
        // buses grow the vector.
        auto& bus = *buses_.emplace_back(std::make_unique<RedisBus>(
            io_, RedisAddress{.host = "127.0.0.1", .port = redis_.port()}));
        // The listener is set before start(), as RedisBus asks.
        bus.on_message([&heard](std::string message) { heard.add(std::move(message)); });
        bus.start();
        return bus;
    }

    boost::asio::io_context io_;
    // Keeps io_.run() from returning while no bus has work queued, such as before the first bus
    // starts.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
        io_.get_executor()};
    RedisServer redis_;
    std::thread thread_;
    std::vector<std::unique_ptr<RedisBus>> buses_;
};

TEST_F(RedisBusTest, EveryInstanceHearsEachPublisherInItsOrder) {
    Heard heardByA, heardByB;
    auto& a = bus(heardByA);
    auto& b = bus(heardByB);
    // publish() answers false until its connection is up, so the burst waits for both buses to be
    // reachable.
    ASSERT_TRUE(eventually([&] { return a.state().reachable && b.state().reachable; }));
    std::vector<std::string> sent;
    // Messages 49, 99, 149 and 199 carry 40,000 bytes of padding, the rest 900.
    for (int i = 0; i < 200; ++i) {
        // Binary-safe: a NUL and bytes that are no UTF-8 travel as they are. A burst of large
        // messages arrives faster than one read takes it, and nothing comes after the last.
        sent.push_back("message " + std::to_string(i) + std::string("\0\xff", 2) +
                       std::string(i % 50 == 49 ? 40'000 : 900, 'x'));
        ASSERT_TRUE(a.publish(sent.back()));
    }
    // Comparing with sent checks content and order: B must hear all 200 of A's messages as
    // published.
    EXPECT_EQ(heardByB.wait_for(sent.size()), sent);
    // The publisher hears its own messages too; telling them apart is the listener's business.
    EXPECT_EQ(heardByA.wait_for(sent.size()), sent);
}

TEST_F(RedisBusTest, AnOutageIsReportedAndTheBusRecoversAndResubscribesByItself) {
    Heard heardByA, heardByB;
    auto& a = bus(heardByA);
    auto& b = bus(heardByB);
    ASSERT_TRUE(eventually([&] { return a.state().reachable && b.state().reachable; }));

    // SIGKILL drops every connection of both buses at once, with no reply from the server.
    redis_.kill();
    ASSERT_TRUE(eventually([&] { return !a.state().reachable; }));
    // The state names the bus kind and the address in the form RedisAddress::shown() gives.
    const auto down = a.state();
    EXPECT_EQ(down.kind, "redis");
    EXPECT_EQ(down.address, "redis://127.0.0.1:" + std::to_string(redis_.port()));
    EXPECT_NE(down.problem.find("cannot be reached"), std::string::npos) << down.problem;
    // Nothing published during the outage is taken as sent.
    EXPECT_FALSE(a.publish("lost"));

    // Started again on the same port, so the buses' reconnect attempts find it at the address they
    // already have.
    redis_.start();
    ASSERT_TRUE(eventually([&] { return a.state().reachable && b.state().reachable; }));
    // The problem text is cleared once the bus is reachable again.
    EXPECT_TRUE(a.state().problem.empty());
    ASSERT_TRUE(a.publish("after"));
    // B hears only "after": "lost" was refused, and B must have resubscribed by itself to hear
    // anything.
    EXPECT_EQ(heardByB.wait_for(1), std::vector<std::string>{"after"});
}

TEST_F(RedisBusTest, ABusThatNeverReachedRedisSaysSoAndRefusesToPublish) {
    redis_.kill();
    Heard heard;
    auto& lonely = bus(heard);
    // reachable is false from the start, so the wait is on a recorded problem, which proves a
    // connect attempt failed.
    ASSERT_TRUE(eventually([&] { return !lonely.state().problem.empty(); }));
    EXPECT_FALSE(lonely.state().reachable);
    EXPECT_FALSE(lonely.publish("nobody"));
}

TEST(PubsubUrl, ReadsHostAndPortAndRefusesTheRestNamingTheFlag) {
    const struct {
        const char* text;
        const char* host;
        unsigned short port;
    } good[] = {
        {"redis://127.0.0.1:6380", "127.0.0.1", 6380},
        {"redis://localhost", "localhost", 6379},
        {"redis://cache.internal:7000/", "cache.internal", 7000},
        {"redis://[::1]:6381", "::1", 6381},
    };
    // A missing port defaults to 6379, a trailing "/" is accepted and the brackets around an IPv6
    // host are removed.
    for (const auto& c : good) {
        const auto address = parse_pubsub_url(c.text);
        ASSERT_TRUE(address.ok()) << c.text << ": " << address.error().message;
        EXPECT_EQ(address.value().host, c.host) << c.text;
        EXPECT_EQ(address.value().port, c.port) << c.text;
    }
    // Refused: no scheme, another scheme, an empty host, a port of 0, above 65535 or not a number,
    // credentials, a database path and a query.
    const char* bad[] = {
        "",
        "127.0.0.1:6379",
        "rediss://127.0.0.1:6379",
        "http://127.0.0.1:6379",
        "redis://",
        "redis://:6379",
        "redis://h:0",
        "redis://h:65536",
        "redis://h:port",
        "redis://user:secret@h:6379",
        "redis://h:6379/0",
        "redis://h:6379?db=1",
    };
    for (const auto* text : bad) {
        const auto address = parse_pubsub_url(text);
        ASSERT_FALSE(address.ok()) << text;
        EXPECT_EQ(address.error().code, ErrorCode::BadRequest) << text;
        // Each message names the flag, so the operator knows which setting to change.
        EXPECT_NE(address.error().message.find("--pubsub"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace zelta::bus
