#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelta::realtime {

// The latest version admitted for each key, so that of two versions of one thing that arrive
// out of order the older is turned away. A key untouched for `forgetAfter` may be forgotten (it
// is kept for between one and two such spans), so memory follows the keys active lately; a
// version arriving that late after a newer one would be admitted. Not thread-safe.
class LatestVersions {
public:
    using Clock = std::chrono::steady_clock;

    explicit LatestVersions(Clock::duration forgetAfter = std::chrono::minutes(10),
                            Clock::time_point now = Clock::now());

    // True when `version` is newer than every version admitted for `key`; it is then the latest.
    bool admit(std::string_view key, std::int64_t version, Clock::time_point now = Clock::now());

    // Keys remembered now.
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    // Keys admitted in this span, and in the one before.
    std::unordered_map<std::string, std::int64_t> current_;
    std::unordered_map<std::string, std::int64_t> previous_;
    Clock::duration forgetAfter_;
    Clock::time_point spanStart_;
};

}  // namespace zelta::realtime
