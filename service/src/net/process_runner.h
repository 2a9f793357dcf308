#pragma once

// Runs a server process's event loop until SIGINT or SIGTERM, then shuts
// down gracefully.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>

#include "net/http_server.h"

namespace zelta::net {

struct ShutdownSteps {
    // Stop accepting work and ask open connections to finish.
    std::function<void()> stop;
    // True once nothing is left in flight.
    std::function<bool()> drained;
    std::chrono::milliseconds grace{5'000};
};

// The usual steps for an HTTP server and a realtime server mounted on it
// (anything with close() and connection_count()): close the realtime
// connections first, keep serving HTTP while long-polling clients fetch their
// parting frames (the realtime server bounds that wait), then stop the HTTP
// server and wait until its connections are done.
template <typename Realtime>
ShutdownSteps server_shutdown(HttpServer& server, Realtime& realtime) {
    return {.stop = [&realtime] { realtime.close(); },
            .drained =
                [&server, &realtime] {
                    if (realtime.connection_count() != 0) {
                        return false;
                    }
                    server.shutdown();  // once; later calls do nothing
                    return server.connection_count() == 0;
                }};
}

// Runs `io` on `threads` threads (the calling one included) until a signal
// arrives; then runs `steps.stop` and returns once `steps.drained()` holds
// or the grace period is over.
void run_until_signal(boost::asio::io_context& io, std::size_t threads, ShutdownSteps steps);

}  // namespace zelta::net
