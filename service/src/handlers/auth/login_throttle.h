#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/clock.h"

namespace zelta::auth {

struct ThrottlePolicy {
    int maxFailures;
    std::chrono::seconds window;
};

// Counts failed sign-ins per account (the login as typed, in lower case) and per client address
// over a sliding window; once either count reaches its policy's maximum, further attempts are
// refused until the oldest counted failure leaves the window. A successful sign-in clears the
// account's count but not the address's, so one valid account cannot launder guesses at others.
// Kept in memory: a restart forgets. Thread-safe.
class LoginThrottle {
public:
    LoginThrottle(ThrottlePolicy perAccount, ThrottlePolicy perAddress,
                  std::size_t maxTrackedKeys = 100'000);

    // 5 failures per account and 20 per address in 15 minutes.
    static LoginThrottle standard();

    // How long the caller must wait before trying again; nullopt when an attempt is allowed.
    std::optional<std::chrono::seconds> blocked_for(std::string_view account,
                                                    std::string_view address, TimePoint now);
    void record_failure(std::string_view account, std::string_view address, TimePoint now);
    void record_success(std::string_view account);

private:
    using Failures = std::deque<TimePoint>;
    struct Counter {
        ThrottlePolicy policy;
        std::unordered_map<std::string, Failures> failures;
    };

    std::optional<std::chrono::seconds> wait_in(Counter& counter, std::string_view key,
                                                TimePoint now);
    void add_failure(Counter& counter, std::string_view key, TimePoint now);

    const std::size_t maxTrackedKeys_;
    std::mutex mutex_;  // guards both counters
    Counter accounts_;
    Counter addresses_;
};

}  // namespace zelta::auth
