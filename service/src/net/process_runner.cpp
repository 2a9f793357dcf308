/*
 * run_until_signal blocks while it runs the io_context on several threads, and a coroutine waits
 * for SIGINT or SIGTERM. On a signal it calls steps.stop and polls steps.drained every 50 ms until
 * that holds or the grace period ends. Then it stops the io_context, which makes every run() call
 * return so the workers can be joined.
 */
#include "net/process_runner.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <csignal>
#include <thread>
#include <vector>

#include "net/log.h"

namespace zelta::net {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kDrainCheckPeriod{50};

asio::awaitable<void> wait_and_drain(asio::io_context& io, asio::signal_set& signals,
                                     const ShutdownSteps& steps) {
    const auto [ec, signal] = co_await signals.async_wait(asio::as_tuple(asio::use_awaitable));
    // An error code means the wait ended without a signal, so nothing is shut down.
    if (ec) {
        co_return;
    }
    log_line(LogLevel::Info, "shutting down (signal " + std::to_string(signal) + ")");
    steps.stop();
    asio::steady_timer timer(io);
    const auto deadline = std::chrono::steady_clock::now() + steps.grace;
    while (!steps.drained() && std::chrono::steady_clock::now() < deadline) {
        timer.expires_after(kDrainCheckPeriod);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    io.stop();
}

}  // namespace

void run_until_signal(asio::io_context& io, std::size_t threads, ShutdownSteps steps) {
    asio::signal_set signals(io, SIGINT, SIGTERM);
    asio::co_spawn(io, wait_and_drain(io, signals, steps), asio::detached);
    std::vector<std::thread> workers;
    // The loop starts at 1 because the calling thread runs the loop too; a count of 0 or 1 starts
    // no workers.
    for (std::size_t i = 1; i < threads; ++i) {
        workers.emplace_back([&io] { io.run(); });
    }
    io.run();
    for (auto& worker : workers) {
        worker.join();
    }
}

}  // namespace zelta::net
