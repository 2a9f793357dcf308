#include "realtime/gateway.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/clock.h"
#include "socketio/test_harness.h"

namespace zelta::realtime {
namespace {

using namespace std::chrono_literals;
using socketio::testing_support::Harness;
using socketio::testing_support::RawClient;

constexpr auto kSignIn = R"({"token":"t"})";

// Every token speaks for user u1's session s1.
GatewayHooks signed_in_hooks() {
    GatewayHooks hooks;
    hooks.authenticate = [](std::string_view) -> Result<SocketSignIn> {
        return SocketSignIn{.userId = "u1", .sessionId = "s1"};
    };
    hooks.record_presence = [](const PresenceChange&) -> Result<void> { return {}; };
    hooks.presence_audience = [](std::string_view) -> Result<std::vector<std::string>> {
        return std::vector<std::string>{};
    };
    return hooks;
}

// A send that blocks until released, so that later events wait behind it.
struct HeldSend {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};

    void install(GatewayHooks& hooks) {
        hooks.send_message = [this](std::string_view,
                                    const boost::json::value&) -> Result<boost::json::object> {
            if (calls.fetch_add(1) == 0) {
                entered.set_value();
                released.wait();
            }
            return boost::json::object{{"id", "m"}};
        };
    }
};

TEST(Gateway, AnExceptionInAHandlerIsAnsweredAsAnInternalErrorAndTheServiceGoesOn) {
    SystemClock clock;
    Harness harness;
    auto hooks = signed_in_hooks();
    hooks.send_message = [](std::string_view,
                            const boost::json::value&) -> Result<boost::json::object> {
        throw std::runtime_error("store exploded");
    };
    Gateway gateway(harness.realtime().of("/"), clock, std::move(hooks));
    harness.start();
    // The gateway's handlers run on the server's thread until it stops.
    const std::shared_ptr<void> stopFirst(nullptr, [&harness](void*) { harness.stop(); });

    RawClient client(harness.port());
    client.connect(kSignIn);
    client.send(R"(421["message:send",{"chatId":"c","content":"hi"}])");
    EXPECT_EQ(client.read(), R"(431[{"success":false,"error":"Internal server error"}])");
    // The next event is handled as usual.
    client.send(R"(422["message:delete",{"messageId":"m"}])");
    EXPECT_EQ(client.read(),
              R"(432[{"success":false,"error":")" + messages_unavailable().message + R"("}])");
}

// A signed-in client whose first message:send is held until released.
class GatewayWithHeldSend : public ::testing::Test {
protected:
    void SetUp() override {
        auto hooks = signed_in_hooks();
        held.install(hooks);
        gateway = std::make_unique<Gateway>(harness.realtime().of("/"), clock, std::move(hooks));
        harness.start();
        client = std::make_unique<RawClient>(harness.port());
        client->connect(kSignIn);
    }

    // The gateway's handlers run on the server's thread (a socket's parting among them), so the
    // server stops before the gateway goes.
    void TearDown() override {
        client.reset();
        harness.stop();
    }

    // Declared first: the held send is waited on while the rest shuts down.
    HeldSend held;
    SystemClock clock;
    Harness harness;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<RawClient> client;
};

TEST_F(GatewayWithHeldSend, EventsQueuedBeforeARevocationAreNotActedOn) {
    client->send(R"(421["message:send",{"chatId":"c","content":"first"}])");
    client->send(R"(422["message:send",{"chatId":"c","content":"queued"}])");
    ASSERT_EQ(held.entered.get_future().wait_for(5s), std::future_status::ready);
    // Time for the second frame to be read and queued behind the first.
    std::this_thread::sleep_for(100ms);
    gateway->disconnect_session("u1", "s1");
    EXPECT_EQ(client->read(), "41");
    held.release.set_value();
    // Long enough for the queued send to have run, had it been let through.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(held.calls.load(), 1);
}

TEST_F(GatewayWithHeldSend, ASocketFarAheadOfItsAnswersIsRefusedAtOnce) {
    // The first is held; the rest fill the socket's queue to its bound; the next is one too many.
    constexpr int kBound = Gateway::kMaxQueuedEventsPerSocket;
    for (int id = 1; id <= kBound + 1; ++id) {
        client->send("42" + std::to_string(id) + R"(["message:send",{"chatId":"c"}])");
    }
    EXPECT_EQ(client->read(),
              "43" + std::to_string(kBound + 1) +
                  R"([{"success":false,"error":"Too many requests at once; try again shortly"}])");
    held.release.set_value();
    for (int id = 1; id <= kBound; ++id) {
        ASSERT_EQ(client->read(),
                  "43" + std::to_string(id) + R"([{"success":true,"message":{"id":"m"}}])");
    }
}

}  // namespace
}  // namespace zelta::realtime
