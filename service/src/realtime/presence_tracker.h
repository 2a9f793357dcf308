#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelta::realtime {

// Counts each user's connected sockets, so that a user is "online" from their first socket to
// the end of their last, however many devices and windows come and go in between. Thread-safe.
class PresenceTracker {
public:
    // True when this is the user's first socket: the user just came online.
    bool connected(std::string_view userId);
    // True when this was the user's last socket: the user just went offline.
    bool disconnected(std::string_view userId);
    bool online(std::string_view userId) const;
    std::size_t online_count() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> sockets_;
};

}  // namespace zelta::realtime
