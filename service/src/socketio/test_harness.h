#pragma once

// For tests: the realtime server on a loopback port, and a blocking raw client that speaks
// Engine.IO over WebSocket, frame by frame.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <string>
#include <thread>

#include "net/http_server.h"
#include "net/router.h"
#include "socketio/server.h"

namespace zelta::socketio::testing_support {

namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// A blocking read that waits too long fails the test instead of hanging it.
inline void time_out_reads(tcp::socket& socket) {
    const timeval timeout{5, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

// The server side on a loopback port, run on its own thread.
class Harness {
public:
    explicit Harness(ServerOptions options = {}) : realtime_(io_, options) {}

    void start() {
        server_.mount("/socket.io/", realtime_.endpoint());
        const auto error = server_.listen({boost::asio::ip::make_address("127.0.0.1"), 0});
        ASSERT_FALSE(error) << *error;
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Harness() { stop(); }

    // Ends the server and joins its thread; nothing runs on it afterwards. A test whose handlers
    // use objects declared after the harness stops it before those objects go.
    void stop() {
        server_.shutdown();
        realtime_.close();
        io_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    Server& realtime() { return realtime_; }
    unsigned short port() const { return server_.local_endpoint().port(); }

private:
    boost::asio::io_context io_;
    const net::Router router_;
    Server realtime_;
    net::HttpServer server_{
        io_, router_, {.web_root = std::nullopt, .worker_threads = 1, .access_log = false}};
    std::thread thread_;
};

// A blocking raw client: Engine.IO over WebSocket, frames as text.
class RawClient {
public:
    explicit RawClient(unsigned short port) : ws_(io_) {
        ws_.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        time_out_reads(ws_.next_layer());
        ws_.handshake("127.0.0.1", "/socket.io/?EIO=4&transport=websocket");
        EXPECT_EQ(read().substr(0, 2), "0{");
    }

    void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }

    // Bytes the server sent that have not been read yet (none buffered here: reads take whole
    // frames off the connection).
    std::size_t unread_bytes() { return ws_.next_layer().available(); }

    // The next frame that is not a ping (pings are answered).
    std::string read() {
        while (true) {
            boost::beast::flat_buffer buffer;
            ws_.read(buffer);
            auto text = boost::beast::buffers_to_string(buffer.cdata());
            if (text != "2") {
                return text;
            }
            send("3");
        }
    }

    // Connects to the main namespace; returns the socket id.
    std::string connect(const std::string& auth = "{}") {
        send("40" + auth);
        const auto reply = read();
        EXPECT_EQ(reply.substr(0, 2), "40") << reply;
        return std::string(boost::json::parse(reply.substr(2)).at("sid").as_string());
    }

private:
    boost::asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
};

}  // namespace zelta::socketio::testing_support
