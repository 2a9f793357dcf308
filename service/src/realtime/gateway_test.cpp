#include "realtime/gateway.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "bus/message_bus.h"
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
    hooks.record_presence = [](const PresenceChange&) -> Result<bool> { return true; };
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

// Each token speaks for the user it names.
GatewayHooks users_by_token_hooks() {
    auto hooks = signed_in_hooks();
    hooks.authenticate = [](std::string_view token) -> Result<SocketSignIn> {
        return SocketSignIn{.userId = std::string(token), .sessionId = std::string(token)};
    };
    return hooks;
}

std::string candidate(int n) {
    return R"(42["call:ice-candidate",{"callId":"k1","toUserId":"u2","n":)" + std::to_string(n) +
           "}]";
}

bool carries(const std::string& frame, int n) {
    return frame.starts_with(R"(42["call:ice-candidate")") &&
           frame.find(R"("n":)" + std::to_string(n) + ",") != std::string::npos;
}

// Waits up to 5 s for `done`.
template <typename Done>
bool eventually(Done done) {
    for (int wait = 0; wait < 500 && !done(); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A caller (u1) and a callee (u2), each signed in with one socket, on a gateway whose chat
// checks the test decides.
class GatewayRelay : public ::testing::Test {
protected:
    void start(GatewayHooks hooks) {
        gateway = std::make_unique<Gateway>(harness.realtime().of("/"), clock, std::move(hooks));
        harness.start();
        caller = std::make_unique<RawClient>(harness.port());
        caller->connect(R"({"token":"u1"})");
        callee = std::make_unique<RawClient>(harness.port());
        callee->connect(R"({"token":"u2"})");
    }

    // The server stops before the gateway goes: its sockets call back into the gateway.
    void TearDown() override {
        caller.reset();
        callee.reset();
        harness.stop();
    }

    // Declared first: a held send is released before the rest shuts down.
    HeldSend held;
    // What call_hooks() answers: how often a call was looked up, and whether call "k1" runs.
    std::atomic<int> checks{0};
    std::atomic<bool> running{true};
    SystemClock clock;
    Harness harness;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<RawClient> caller;
    std::unique_ptr<RawClient> callee;
};

// Every call runs in chat "c1"; `running` says whether call "k1" still runs.
void call_hooks(GatewayHooks& hooks, std::atomic<int>& checks, std::atomic<bool>& running) {
    hooks.is_member = [](std::string_view chatId, std::string_view) -> Result<bool> {
        return chatId == "c1";
    };
    hooks.running_call_chat = [&](std::string_view callId) -> Result<std::optional<std::string>> {
        ++checks;
        if (callId != "k1" || !running.load()) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>("c1");
    };
}

// A call's candidates to one peer are checked once, then sent on without asking again, until a
// member leaves a chat anywhere: then the next is checked again, and refused if the call no
// longer runs.
TEST_F(GatewayRelay, ARelayCheckedOnceGoesOnUntilAMembershipChanges) {
    std::atomic<bool>& share = running;
    auto hooks = users_by_token_hooks();
    call_hooks(hooks, checks, running);
    start(std::move(hooks));

    for (const int n : {1, 2, 3}) {
        caller->send(candidate(n));
        EXPECT_TRUE(carries(callee->read(), n)) << n;
    }
    EXPECT_EQ(checks.load(), 1);

    share = false;
    gateway->leave_chat_room("u9", "c9");
    caller->send(candidate(4));
    ASSERT_TRUE(eventually([&] { return checks.load() == 2; }));
    share = true;
    caller->send(candidate(5));
    // The refused one never arrives; the next is checked and passes.
    EXPECT_TRUE(carries(callee->read(), 5));
    EXPECT_EQ(checks.load(), 3);
}

// A call session's end, announced to its members here or on any instance, voids the grants to
// relay its signalling: the next candidate is checked again and refused.
TEST_F(GatewayRelay, ACallsEndStopsItsSignallingAtOnce) {
    auto hooks = users_by_token_hooks();
    call_hooks(hooks, checks, running);
    start(std::move(hooks));
    caller->send(candidate(1));
    ASSERT_TRUE(carries(callee->read(), 1));

    running = false;
    gateway->emit_to_users({"u9"}, "call:session-ended");
    caller->send(candidate(2));
    ASSERT_TRUE(eventually([&] { return checks.load() == 2; }));
    running = true;
    caller->send(candidate(3));
    EXPECT_TRUE(carries(callee->read(), 3));
    EXPECT_EQ(checks.load(), 3);
}

// A relay that needs no database still waits behind the sender's events on the workers, so a
// socket's events take effect in the order it sent them.
TEST_F(GatewayRelay, ARelayWaitsBehindTheSendersEventsStillBeingHandled) {
    auto hooks = users_by_token_hooks();
    call_hooks(hooks, checks, running);
    held.install(hooks);
    start(std::move(hooks));
    caller->send(candidate(1));
    ASSERT_TRUE(carries(callee->read(), 1));

    caller->send(R"(421["message:send",{"chatId":"c","content":"first"}])");
    ASSERT_EQ(held.entered.get_future().wait_for(5s), std::future_status::ready);
    caller->send(candidate(2));
    // Time for the candidate to have gone out, had it not waited.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(callee->unread_bytes(), 0u);
    held.release.set_value();
    EXPECT_TRUE(carries(callee->read(), 2));
}

// A bus that keeps what is published and lets the test say what the other instances publish.
class TestBus final : public bus::MessageBus {
public:
    bool publish(std::string message) override {
        std::lock_guard lock(mutex_);
        published_.push_back(std::move(message));
        return true;
    }
    void on_message(Listener listener) override { hear = std::move(listener); }
    bus::BusState state() const override { return {.kind = "test", .reachable = true}; }

    // The messages published so far, once at least `count` have been (or after 5 s).
    std::vector<std::string> published(std::size_t count) {
        for (int wait = 0; wait < 500; ++wait) {
            {
                std::lock_guard lock(mutex_);
                if (published_.size() >= count) {
                    return published_;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        std::lock_guard lock(mutex_);
        return published_;
    }

    Listener hear;

private:
    std::mutex mutex_;
    std::vector<std::string> published_;
};

// What another instance would publish when a change of u2's presence is decided there.
std::string presence_of_u2(std::string_view from, std::string_view status, std::int64_t version) {
    socketio::Payload payload;
    payload.args.emplace_back(boost::json::object{
        {"userId", "u2"}, {"status", status}, {"lastSeen", std::to_string(version)}});
    return encode_bus_message(from, RoomEmit{.rooms = {"user:u1"},
                                             .event = "presence:update",
                                             .payload = std::move(payload),
                                             .version = EmitVersion{"presence:u2", version}});
}

// Instance "b" decides u2 offline (version 10), then "a" decides u2 online (20), but their
// announcements cross on the bus: a watcher's socket gets only the later, and each change once.
TEST(Gateway, AUsersPresenceReachesWatchersInTheOrderDecidedWhicheverInstanceToldItFirst) {
    SystemClock clock;
    Harness harness;
    TestBus bus;
    Gateway gateway(harness.realtime().of("/"), clock, signed_in_hooks());
    gateway.join_bus(bus, "here");
    harness.start();
    const std::shared_ptr<void> stopFirst(nullptr, [&harness](void*) { harness.stop(); });
    RawClient watcher(harness.port());
    watcher.connect(kSignIn);

    const struct {
        const char* told;
        std::string message;
    } told[] = {
        {"online by a", presence_of_u2("a", "online", 20)},
        {"an earlier offline by b, told late", presence_of_u2("b", "offline", 10)},
        {"the online again", presence_of_u2("a", "online", 20)},
        {"a later offline by b", presence_of_u2("b", "offline", 30)},
    };
    for (const auto& message : told) {
        SCOPED_TRACE(message.told);
        bus.hear(message.message);
    }
    EXPECT_EQ(watcher.read(),
              R"(42["presence:update",{"userId":"u2","status":"online","lastSeen":"20"}])");
    EXPECT_EQ(watcher.read(),
              R"(42["presence:update",{"userId":"u2","status":"offline","lastSeen":"30"}])");
}

// This instance's own announcements carry versions that grow with each change, and a change the
// store turns away as older than the one stored is not announced at all.
TEST(Gateway, PresenceIsAnnouncedWithGrowingVersionsUnlessTheStoreHasALaterOne) {
    SystemClock clock;
    Harness harness;
    TestBus bus;
    // The store has a later change than the third one it is given (the second coming online).
    std::atomic<int> recorded{0};
    auto hooks = signed_in_hooks();
    hooks.record_presence = [&recorded](const PresenceChange&) -> Result<bool> {
        return ++recorded != 3;
    };
    hooks.presence_audience = [](std::string_view) -> Result<std::vector<std::string>> {
        return std::vector<std::string>{"u7"};
    };
    Gateway gateway(harness.realtime().of("/"), clock, std::move(hooks));
    gateway.join_bus(bus, "here");
    harness.start();
    const std::shared_ptr<void> stopFirst(nullptr, [&harness](void*) { harness.stop(); });

    // Two visits, one after the other: each socket goes once its coming online has been stored
    // (or turned away), and the next comes once its going offline has been, so that the server
    // never holds both sockets at once.
    for (int visit = 0; visit < 2; ++visit) {
        auto client = std::make_unique<RawClient>(harness.port());
        client->connect(kSignIn);
        ASSERT_TRUE(eventually([&] { return recorded.load() >= 2 * visit + 1; })) << visit;
        client.reset();
        ASSERT_TRUE(eventually([&] { return recorded.load() >= 2 * visit + 2; })) << visit;
    }

    const auto published = bus.published(3);
    ASSERT_EQ(published.size(), 3u);
    const char* statuses[] = {"online", "offline", "offline"};
    std::int64_t last = 0;
    for (std::size_t i = 0; i < published.size(); ++i) {
        SCOPED_TRACE(published[i]);
        const auto message = decode_bus_message(published[i]);
        ASSERT_TRUE(message);
        const auto& emit = std::get<RoomEmit>(message->command);
        EXPECT_EQ(emit.rooms, std::vector<std::string>{"user:u7"});
        EXPECT_EQ(emit.payload.args.at(0).at("status"), statuses[i]);
        ASSERT_TRUE(emit.version);
        EXPECT_EQ(emit.version->key, "presence:u1");
        EXPECT_GT(emit.version->version, last);
        last = emit.version->version;
    }
}

}  // namespace
}  // namespace zelta::realtime
