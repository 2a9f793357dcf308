#include "socketio/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "net/http_server.h"
#include "net/router.h"
#include "socketio/test_harness.h"

namespace zelta::socketio {
namespace {

using testing_support::Harness;
using testing_support::RawClient;
using testing_support::time_out_reads;

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

// A blocking raw client: Engine.IO over long-polling, one connection per
// request.
class RawPoller {
public:
    struct Reply {
        unsigned status = 0;
        std::string body;
    };

    explicit RawPoller(unsigned short port) : port_(port) {
        const auto open = request(http::verb::get, "/socket.io/?EIO=4&transport=polling");
        EXPECT_EQ(open.body.substr(0, 2), "0{") << open.body;
        if (open.status == 200) {
            sid_ = std::string(boost::json::parse(open.body.substr(1)).at("sid").as_string());
        }
    }

    // The handshake alone, as a client would start it.
    static Reply handshake(unsigned short port) {
        return RawPoller(port, nullptr)
            .request(http::verb::get, "/socket.io/?EIO=4&transport=polling");
    }

    Reply get() { return request(http::verb::get, session_path()); }
    Reply post(std::string body) { return request(http::verb::post, session_path(), body); }

    // Sends a GET and returns without waiting for its answer.
    std::future<Reply> start_get() {
        return std::async(std::launch::async, [this] { return get(); });
    }

    // Joins the main namespace; true once the poll after it has carried the CONNECT reply.
    bool connect() { return post("40").status == 200 && get().body.substr(0, 3) == "40{"; }

private:
    RawPoller(unsigned short port, std::nullptr_t) : port_(port) {}

    std::string session_path() const { return "/socket.io/?EIO=4&transport=polling&sid=" + sid_; }

    Reply request(http::verb method, const std::string& target, const std::string& body = {}) {
        boost::asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
        time_out_reads(socket);
        http::request<http::string_body> out{method, target, 11};
        out.set(http::field::host, "127.0.0.1");
        out.keep_alive(false);
        out.body() = body;
        out.prepare_payload();
        http::write(socket, out);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> in;
        boost::beast::error_code ec;
        http::read(socket, buffer, in, ec);
        if (ec) {
            ADD_FAILURE() << "no answer to " << target << ": " << ec.message();
            return {};
        }
        return {in.result_int(), in.body()};
    }

    const unsigned short port_;
    std::string sid_;
};

template <typename T>
T await(std::future<T>& future) {
    if (future.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "no result in time";
        return T{};
    }
    return future.get();
}

std::string args_json(const std::optional<Payload>& payload) {
    return payload ? boost::json::serialize(payload->args) : "none";
}

TEST(SocketIoServer, ServerAcknowledgementsGetTheReplyOrNothing) {
    // Declared before the harness: callbacks may run while it shuts down.
    std::promise<std::optional<Payload>> answered;
    std::promise<std::optional<Payload>> timedOut;
    std::promise<std::optional<Payload>> leftEarly;
    auto answeredReply = answered.get_future();
    auto timedOutReply = timedOut.get_future();
    auto leftEarlyReply = leftEarly.get_future();
    std::promise<std::string> silentGone;
    auto silentGoneReason = silentGone.get_future();

    Harness harness;
    harness.realtime().of("/").on_connection([&](const std::shared_ptr<Socket>& socket) {
        const auto mode = std::string(socket->handshake().auth.at("mode").as_string());
        auto& target = mode == "answer" ? answered : mode == "silent" ? timedOut : leftEarly;
        if (mode == "silent") {
            socket->on_disconnect([&silentGone](Socket&, std::string_view reason) {
                silentGone.set_value(std::string(reason));
            });
        }
        Payload question;
        question.args.push_back("q");
        question.args.push_back(question.add_binary("\x01\x02"));
        socket->emit_with_ack(
            "question", std::move(question),
            [&target](std::optional<Payload> reply) { target.set_value(std::move(reply)); },
            mode == "silent" ? 100ms : 5s);
        return std::optional<ConnectError>();
    });
    harness.start();

    RawClient answering(harness.port());
    answering.connect(R"({"mode":"answer"})");
    // The question follows the CONNECT reply, its attachment right after it.
    EXPECT_EQ(answering.read(), R"(451-0["question","q",{"_placeholder":true,"num":0}])");
    EXPECT_EQ(answering.read(), "\x01\x02");
    answering.send(R"(430["fine",{"n":1}])");
    EXPECT_EQ(args_json(await(answeredReply)), R"(["fine",{"n":1}])");

    RawClient silent(harness.port());
    silent.connect(R"({"mode":"silent"})");
    EXPECT_EQ(args_json(await(timedOutReply)), "none");
    // A late answer is ignored: the client is still there to leave by itself.
    silent.send(R"(430["late"])");
    silent.send("41");
    EXPECT_EQ(await(silentGoneReason), "client namespace disconnect");

    RawClient leaving(harness.port());
    leaving.connect(R"({"mode":"leave"})");
    leaving.send("41");
    EXPECT_EQ(args_json(await(leftEarlyReply)), "none");
}

TEST(SocketIoServer, RoomsReachTheirMembersOnly) {
    Harness harness;
    auto& nsp = harness.realtime().of("/");
    nsp.on_connection([&nsp](const std::shared_ptr<Socket>& socket) {
        const auto room = std::string(socket->handshake().auth.at("room").as_string());
        socket->join(room);
        socket->join("everybody");
        socket->on("shout", [&nsp, room](Socket& self, Payload args, Ack) {
            nsp.emit_to(room, "heard", std::move(args), self.id());
        });
        // Every socket is in two of these rooms (one listed twice): each hears it once.
        socket->on("chorus", [&nsp](Socket& self, Payload args, Ack) {
            nsp.emit_to(std::vector<std::string>{"a", "everybody", "b", "a"}, "sung",
                        std::move(args), self.id());
        });
        socket->on("everyone",
                   [&nsp](Socket&, Payload args, Ack) { nsp.emit("all", std::move(args)); });
        return std::optional<ConnectError>();
    });
    harness.start();

    RawClient a1(harness.port()), a2(harness.port()), b(harness.port());
    const auto a1Id = a1.connect(R"({"room":"a"})");
    a2.connect(R"({"room":"a"})");
    b.connect(R"({"room":"b"})");
    EXPECT_EQ(nsp.sockets_in("a").size(), 2u);
    // Every socket is also in the room named by its id.
    ASSERT_EQ(nsp.sockets_in(a1Id).size(), 1u);

    a1.send(R"(42["shout","hi"])");
    a1.send(R"(42["everyone","end"])");
    EXPECT_EQ(a2.read(), R"(42["heard","hi"])");
    EXPECT_EQ(a2.read(), R"(42["all","end"])");
    // Neither the sender nor the other room heard the shout: "all" comes first.
    EXPECT_EQ(a1.read(), R"(42["all","end"])");
    EXPECT_EQ(b.read(), R"(42["all","end"])");

    b.send(R"(42["chorus","la"])");
    b.send(R"(42["everyone","fine"])");
    for (auto* listener : {&a1, &a2}) {
        EXPECT_EQ(listener->read(), R"(42["sung","la"])");
        EXPECT_EQ(listener->read(), R"(42["all","fine"])");
    }
    EXPECT_EQ(b.read(), R"(42["all","fine"])");
}

TEST(SocketIoServer, DisconnectsReportTheirReasonAndLeaveTheRooms) {
    std::mutex mutex;
    std::vector<std::string> reasons;
    std::promise<void> threeGone;
    auto allGone = threeGone.get_future();

    Harness harness;
    auto& nsp = harness.realtime().of("/");
    std::shared_ptr<Socket> kicked;
    nsp.on_connection([&](const std::shared_ptr<Socket>& socket) {
        socket->join("members");
        socket->on_disconnect([&](Socket&, std::string_view reason) {
            const std::lock_guard lock(mutex);
            reasons.emplace_back(reason);
            if (reasons.size() == 3) {
                threeGone.set_value();
            }
        });
        socket->on("kick me", [](Socket& self, Payload, Ack) { self.disconnect(); });
        return std::optional<ConnectError>();
    });
    harness.start();

    RawClient leaves(harness.port()), kickedOut(harness.port());
    leaves.connect();
    kickedOut.connect();
    {
        RawClient dropsConnection(harness.port());
        dropsConnection.connect();
    }  // the connection closes here
    leaves.send("41");
    kickedOut.send(R"(42["kick me"])");
    EXPECT_EQ(kickedOut.read(), "41");  // told it is out

    ASSERT_EQ(allGone.wait_for(5s), std::future_status::ready);
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"client namespace disconnect",
                                        "server namespace disconnect", "transport close"}));
    EXPECT_TRUE(nsp.sockets_in("members").empty());
    EXPECT_EQ(nsp.socket_count(), 0u);
}

TEST(SocketIoServer, RefusedConnectionsGetTheErrorAndNothingElse) {
    Harness harness;
    harness.realtime().of("/").on_connection([](const std::shared_ptr<Socket>& socket) {
        socket->emit("secret");  // must not leak to a refused client
        if (!socket->handshake().auth.as_object().contains("token")) {
            return std::optional<ConnectError>(
                ConnectError{"Unauthorized", boost::json::object{{"code", "NO_TOKEN"}}});
        }
        return std::optional<ConnectError>();
    });
    harness.realtime().of("/quiet");
    harness.start();

    RawClient client(harness.port());
    client.send("40");
    EXPECT_EQ(client.read(), R"(44{"message":"Unauthorized","data":{"code":"NO_TOKEN"}})");
    client.send("40/nowhere,");
    EXPECT_EQ(client.read(), R"(44/nowhere,{"message":"Invalid namespace"})");
    // The same connection may still join a namespace that takes it.
    client.send("40/quiet,");
    EXPECT_EQ(client.read().substr(0, 10), "40/quiet,{");
    client.send(R"(40{"token":"t"})");
    EXPECT_EQ(client.read().substr(0, 3), "40{");
    EXPECT_EQ(client.read(), R"(42["secret"])");
}

// How the server may end a long-polling client's connection, and the frames
// that client's next poll must still carry.
struct PartingCase {
    const char* name;
    std::function<void(Server&, Socket&)> end;
    std::string frames;
};

void PrintTo(const PartingCase& row, std::ostream* out) { *out << row.name; }

class PartingFrames : public testing::TestWithParam<PartingCase> {};

// The server may end a session while no GET is waiting: the client learns of
// it from its next poll, which must not find the session gone.
TEST_P(PartingFrames, ReachAPollerThatWasNotWaiting) {
    std::promise<std::shared_ptr<Socket>> joined;
    auto joinedSocket = joined.get_future();
    std::promise<void> left;
    auto leftFuture = left.get_future();

    Harness harness;
    harness.realtime().of("/").on_connection([&](const std::shared_ptr<Socket>& socket) {
        socket->on_disconnect([&left](Socket&, std::string_view) { left.set_value(); });
        joined.set_value(socket);
        return std::optional<ConnectError>();
    });
    harness.start();

    RawPoller client(harness.port());
    ASSERT_TRUE(client.connect());
    const auto socket = await(joinedSocket);
    ASSERT_TRUE(socket);
    GetParam().end(harness.realtime(), *socket);
    // The socket leaves on the connection's strand right before the session closes there,
    // so a poll that comes after this finds it closed.
    ASSERT_EQ(leftFuture.wait_for(5s), std::future_status::ready);

    const auto parting = client.get();
    EXPECT_EQ(parting.status, 200u);
    EXPECT_EQ(parting.body, GetParam().frames);
    // Fetched: now the session is gone.
    const auto after = client.get();
    EXPECT_EQ(after.status, 400u);
    EXPECT_EQ(after.body, R"({"code":1,"message":"Session ID unknown"})");
    EXPECT_EQ(harness.realtime().connection_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SocketIoServer, PartingFrames,
    testing::Values(PartingCase{"socket_disconnect_closing_the_connection",
                                [](Server&, Socket& socket) { socket.disconnect(true); },
                                "41\x1e"
                                "1"},
                    PartingCase{"server_shutdown", [](Server& server, Socket&) { server.close(); },
                                "1"}),
    [](const testing::TestParamInfo<PartingCase>& info) { return info.param.name; });

TEST(SocketIoServer, ClosedPollingSessionsAreForgottenAfterTheirPartingTimeout) {
    Harness harness(ServerOptions{.engine = {.parting_timeout = 50ms}});
    harness.start();
    RawPoller client(harness.port());
    ASSERT_TRUE(client.connect());
    harness.realtime().close();
    // The client never polls again: the session must not stay forever.
    for (int i = 0; i < 500 && harness.realtime().connection_count() != 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(harness.realtime().connection_count(), 0u);
    EXPECT_EQ(client.get().status, 400u);
}

TEST(SocketIoServer, AClosingServerRefusesNewSessions) {
    Harness harness;
    harness.start();
    harness.realtime().close();
    const auto refused = RawPoller::handshake(harness.port());
    EXPECT_EQ(refused.status, 403u);
    EXPECT_EQ(refused.body, R"({"code":4,"message":"Forbidden"})");
    EXPECT_EQ(harness.realtime().connection_count(), 0u);
}

// The client's close packet answers its own waiting GET with a noop, not with
// a close packet, and ends the session at once.
TEST(SocketIoServer, ClientCloseAnswersTheWaitingPollWithANoop) {
    Harness harness;
    harness.start();
    RawPoller client(harness.port());
    ASSERT_TRUE(client.connect());
    auto waiting = client.start_get();
    // Give the GET time to reach the server and wait there.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(client.post("1").status, 200u);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    const auto answered = waiting.get();
    EXPECT_EQ(answered.status, 200u);
    EXPECT_EQ(answered.body, "6");
    EXPECT_EQ(client.get().status, 400u);
    EXPECT_EQ(harness.realtime().connection_count(), 0u);
}

}  // namespace
}  // namespace zelta::socketio
