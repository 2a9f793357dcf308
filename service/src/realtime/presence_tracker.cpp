#include "realtime/presence_tracker.h"

namespace zelta::realtime {

bool PresenceTracker::connected(std::string_view userId) {
    std::lock_guard lock(mutex_);
    return ++sockets_[std::string(userId)] == 1;
}

bool PresenceTracker::disconnected(std::string_view userId) {
    std::lock_guard lock(mutex_);
    const auto it = sockets_.find(std::string(userId));
    if (it == sockets_.end()) {
        return false;
    }
    if (--it->second > 0) {
        return false;
    }
    sockets_.erase(it);
    return true;
}

bool PresenceTracker::online(std::string_view userId) const {
    std::lock_guard lock(mutex_);
    return sockets_.contains(std::string(userId));
}

std::size_t PresenceTracker::online_count() const {
    std::lock_guard lock(mutex_);
    return sockets_.size();
}

}  // namespace zelta::realtime
