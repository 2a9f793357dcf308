#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zelta::realtime {

// The relays a socket was let make lately, so that the next one of the same kind (a call's
// stream of candidates to one peer) is sent on without asking the database again. A grant holds
// while the membership epoch it was given in is current (any member leaving any chat, on any
// instance, moves it) and for at most `kHoldFor`, which bounds it when a move is missed (a bus
// outage). Thread-safe.
class RelayGrants {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kHoldFor = std::chrono::seconds(30);
    // Past this many at once, the oldest are not worth keeping: all are dropped.
    static constexpr std::size_t kMaxGrants = 64;

    bool holds(const std::string& key, std::uint64_t epoch, Clock::time_point now) const;
    void grant(const std::string& key, std::uint64_t epoch, Clock::time_point now);

private:
    struct Grant {
        std::uint64_t epoch = 0;
        Clock::time_point at;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Grant> grants_;
};

}  // namespace zelta::realtime
