#include "realtime/latest_versions.h"

namespace zelta::realtime {

LatestVersions::LatestVersions(Clock::duration forgetAfter, Clock::time_point now)
    : forgetAfter_(forgetAfter), spanStart_(now) {}

bool LatestVersions::admit(std::string_view key, std::int64_t version, Clock::time_point now) {
    if (now - spanStart_ >= forgetAfter_) {
        // A span with no admission at all forgets the one before it too.
        previous_ =
            now - spanStart_ >= 2 * forgetAfter_ ? decltype(current_){} : std::move(current_);
        current_.clear();
        spanStart_ = now;
    }
    const std::string name(key);
    if (const auto found = current_.find(name); found != current_.end()) {
        if (version <= found->second) {
            return false;
        }
        found->second = version;
        return true;
    }
    if (const auto found = previous_.find(name); found != previous_.end()) {
        if (version <= found->second) {
            return false;
        }
        previous_.erase(found);
    }
    current_.emplace(name, version);
    return true;
}

}  // namespace zelta::realtime
