// Load for the realtime relay benchmark. Opens N WebSocket Socket.IO clients
// (user ids u0..uN-1) against a relay server and keeps `window` messages per
// client in circulation: client i sends "call:ice-candidate" events to user (i+1) mod N,
// and every delivery makes the receiver send one on to its own peer. After a
// warm-up it counts deliveries and their latency (send to receive, all in
// this process's clock) and prints one JSON line:
//   {"clients":N,"throughput":msgs_per_s,"p50_us":..,"p99_us":..,"load_cpu_us_per_msg":..}
// preceded by the lines "measuring" and "measured" at the start and end of the measured window.
//
//   realtime_relay_load --port P --clients N [--window W] [--seconds S]
//
// Speaks just enough of Engine.IO v4 / Socket.IO v5 for this: open packet,
// CONNECT with auth, events, and answering pings.

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "net/command_line.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// Makes each awaited operation return its error code in a tuple instead of throwing, so a failed
// connect, read or write is counted or ends a loop rather than unwinding the coroutine.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// State shared by every client and the driver. All of them run on the one thread that calls
// io.run(), so the counters and latenciesUs change without locks. measureFrom and measureUntil
// start at the clock's maximum, so no delivery is recorded until drive sets the window.
struct Run {
    std::size_t clients = 0;
    // Messages each client starts circulating; main clamps it to at least 1.
    std::size_t window = 1;
    Clock::time_point origin = Clock::now();
    Clock::time_point measureFrom = Clock::time_point::max();
    Clock::time_point measureUntil = Clock::time_point::max();
    // drive waits until ready plus failed reaches clients.
    std::size_t ready = 0;
    std::size_t failed = 0;
    // One entry per delivery inside the measured window; its size is the delivered count.
    std::vector<std::int64_t> latenciesUs;
    double cpuFrom = 0;  // this process's CPU seconds over the measured window
    double cpuUntil = 0;

    // Microseconds since origin. Both the "t" stamped on a send and the receive time come from it,
    // so a message stamped 1500 and received at 1740 counts 240 us.
    std::int64_t now_us() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
    }
};

// One Socket.IO connection. It is held by main's vector and by each running coroutine's
// shared_ptr, so it outlives whichever finishes last.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& io, Run& run, std::size_t index) : run_(run), index_(index), ws_(io) {}

    // Takes self by value so the client stays alive for as long as its read loop runs.
    static asio::awaitable<void> start(std::shared_ptr<Client> self, tcp::endpoint server) {
        co_await self->connect(server);
    }

    // Peers form a ring: with 4 clients, u0 sends to u1 and u3 sends to u0. The current time goes
    // in "t" so the receiver can measure latency.
    void send_relay() {
        const auto peer = (index_ + 1) % run_.clients;
        enqueue("42[\"call:ice-candidate\",{\"callId\":\"bench\",\"toUserId\":\"u" +
                std::to_string(peer) + "\",\"t\":" + std::to_string(run_.now_us()) + "}]");
    }

private:
    // Connects over TCP, does the WebSocket handshake on the Engine.IO path, then reads one
    // message at a time and answers by prefix. A read error before the CONNECT acknowledgement
    // counts as failed; after it, the loop just ends.
    asio::awaitable<void> connect(tcp::endpoint server) {
        auto [ec] = co_await beast::get_lowest_layer(ws_).async_connect(server, kTuple);
        if (!ec) {
            std::tie(ec) = co_await ws_.async_handshake(
                "127.0.0.1", "/socket.io/?EIO=4&transport=websocket", kTuple);
        }
        if (ec) {
            ++run_.failed;
            co_return;
        }
        beast::flat_buffer buffer;
        bool connected = false;
        while (true) {
            auto [readError, bytes] = co_await ws_.async_read(buffer, kTuple);
            if (readError) {
                if (!connected) {
                    ++run_.failed;
                }
                co_return;
            }
            const auto text = beast::buffers_to_string(buffer.cdata());
            // Empties the buffer, so the next read holds only the next message.
            buffer.consume(buffer.size());
            // Engine.IO open packet: replies with a Socket.IO CONNECT carrying token u<index>,
            // which the server takes as the user id.
            if (text.starts_with("0{")) {
                enqueue("40{\"token\":\"u" + std::to_string(index_) + "\"}");
            } else if (text.starts_with("40")) {
                connected = true;
                ++run_.ready;
            } else if (text == "2") {
                enqueue("3");
            } else if (text.starts_with("42[\"call:ice-candidate\"")) {
                on_relay(text);
            }
        }
    }

    // Reads the number after "t":, where stoll stops at the closing brace. It records latency only
    // inside the measured window, but always sends one message on, so the number in flight stays
    // constant.
    void on_relay(const std::string& text) {
        const auto at = text.find("\"t\":");
        if (at != std::string::npos) {
            const auto sent = std::stoll(text.substr(at + 4));
            const auto now = Clock::now();
            if (now >= run_.measureFrom && now < run_.measureUntil) {
                run_.latenciesUs.push_back(run_.now_us() - sent);
            }
        }
        send_relay();
    }

    // Queues the text and starts a writer only if none is running, so two writes never overlap on
    // the stream. The single writer also keeps messages in order.
    void enqueue(std::string text) {
        queue_.push_back(std::move(text));
        if (!writing_) {
            writing_ = true;
            asio::co_spawn(ws_.get_executor(), write_loop(shared_from_this()), asio::detached);
        }
    }

    // Drains the queue, including messages enqueued while a write is awaited. On an error it stops
    // with the rest still queued, and the next enqueue starts it again.
    static asio::awaitable<void> write_loop(std::shared_ptr<Client> self) {
        while (!self->queue_.empty()) {
            // The text is moved into a local so its buffer stays valid across the await.
            const auto text = std::move(self->queue_.front());
            self->queue_.pop_front();
            auto [ec, bytes] = co_await self->ws_.async_write(asio::buffer(text), kTuple);
            if (ec) {
                break;
            }
        }
        self->writing_ = false;
    }

    Run& run_;
    const std::size_t index_;
    websocket::stream<beast::tcp_stream> ws_;
    std::deque<std::string> queue_;
    bool writing_ = false;
};

// Picks the element at index fraction*(n-1), truncated: with 1000 values, 0.99 gives 989.01, so
// index 989. nth_element reorders the vector in place. An empty vector gives 0.
std::int64_t percentile(std::vector<std::int64_t>& values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

// CPU time of this load process only, not of the server.
double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Polls every 20 ms, for up to 30 s, until every client is ready or failed. It then seeds window
// messages per client, so clients*window stay in flight. After a warm-up it marks the measured
// window and stops the io_context at its end.
asio::awaitable<void> drive(asio::io_context& io, Run& run,
                            std::vector<std::shared_ptr<Client>>& clients,
                            std::chrono::seconds warmup, std::chrono::seconds measured) {
    asio::steady_timer timer(io);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (run.ready + run.failed < run.clients && Clock::now() < deadline) {
        timer.expires_after(std::chrono::milliseconds(20));
        co_await timer.async_wait(kTuple);
    }
    // Any failed or late client stops the run; main then returns 1.
    if (run.ready < run.clients) {
        std::cerr << "only " << run.ready << " of " << run.clients << " clients connected\n";
        io.stop();
        co_return;
    }
    for (std::size_t round = 0; round < run.window; ++round) {
        for (const auto& client : clients) {
            client->send_relay();
        }
    }
    run.measureFrom = Clock::now() + warmup;
    run.measureUntil = run.measureFrom + measured;
    // The lines mark the measured window, so that the caller samples the server's CPU over it.
    timer.expires_at(run.measureFrom);
    co_await timer.async_wait(kTuple);
    // CPU is sampled at the window's edges, matching the printed markers.
    run.cpuFrom = process_cpu_seconds();
    std::printf("measuring\n");
    std::fflush(stdout);
    timer.expires_at(run.measureUntil);
    co_await timer.async_wait(kTuple);
    run.cpuUntil = process_cpu_seconds();
    std::printf("measured\n");
    std::fflush(stdout);
    // Ends io.run() in main; unfinished reads and writes are abandoned.
    io.stop();
}

}  // namespace

int main(int argc, char** argv) {
    zelta::net::CommandLine flags(argc, argv, {"port", "clients", "window", "seconds"});
    const auto port = flags.number("port", 3000);
    Run run;
    run.clients = flags.number("clients", 100);
    run.window = std::max<std::uint64_t>(1, flags.number("window", 1));
    const auto seconds = std::chrono::seconds(flags.number("seconds", 5));
    // With one client the ring would send each message to itself.
    if (flags.error() || run.clients < 2) {
        std::cerr << flags.error().value_or("--clients must be at least 2") << "\n";
        return 2;
    }

    asio::io_context io;
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(port));
    std::vector<std::shared_ptr<Client>> clients;
    for (std::size_t i = 0; i < run.clients; ++i) {
        clients.push_back(std::make_shared<Client>(io, run, i));
        asio::co_spawn(io, Client::start(clients.back(), server), asio::detached);
    }
    // One second of warm-up before measuring.
    asio::co_spawn(io, drive(io, run, clients, std::chrono::seconds(1), seconds), asio::detached);
    io.run();
    if (run.ready < run.clients) {
        return 1;
    }

    const auto delivered = run.latenciesUs.size();
    const auto p50 = percentile(run.latenciesUs, 0.50);
    const auto p99 = percentile(run.latenciesUs, 0.99);
    // CPU microseconds per delivered message: for example, 0.5 CPU seconds and 100000 deliveries
    // give 5.0.
    const auto loadCpuUs =
        delivered == 0 ? 0.0 : (run.cpuUntil - run.cpuFrom) * 1e6 / static_cast<double>(delivered);
    // Throughput is the number of deliveries divided by the measured seconds.
    std::printf(
        "{\"clients\":%zu,\"throughput\":%.0f,\"p50_us\":%lld,\"p99_us\":%lld,"
        "\"load_cpu_us_per_msg\":%.1f}\n",
        run.clients, static_cast<double>(delivered) / static_cast<double>(seconds.count()),
        static_cast<long long>(p50), static_cast<long long>(p99), loadCpuUs);
    return 0;
}
