#include "realtime/relay_grants.h"

namespace zelta::realtime {

bool RelayGrants::holds(const std::string& key, std::uint64_t epoch, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto found = grants_.find(key);
    return found != grants_.end() && found->second.epoch == epoch &&
           now - found->second.at < kHoldFor;
}

void RelayGrants::grant(const std::string& key, std::uint64_t epoch, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (grants_.size() >= kMaxGrants && !grants_.contains(key)) {
        grants_.clear();
    }
    grants_[key] = Grant{.epoch = epoch, .at = now};
}

}  // namespace zelta::realtime
