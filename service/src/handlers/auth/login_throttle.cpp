/*
 * Keeps two sliding-window counters of failed sign-ins, one keyed by the lower-cased login and one
 * by client address, each mapping a key to the times of its recent failures. blocked_for and
 * record_failure touch both counters under one mutex, while record_success clears only the account
 * entry. Each key keeps at most maxFailures times, and each counter holds at most maxTrackedKeys
 * keys.
 */
#include "handlers/auth/login_throttle.h"

#include <algorithm>
#include <cctype>

namespace zelta::auth {

namespace {

// Lower-cases byte by byte through unsigned char, which keeps std::tolower defined for bytes above
// 127; "Ann" and "ann" share one count.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A failure at exactly front + window counts as gone: with a 10-minute window, a failure at minute
// 0 stops counting at minute 10.
void drop_expired(std::deque<TimePoint>& failures, std::chrono::seconds window, TimePoint now) {
    while (!failures.empty() && failures.front() + window <= now) {
        failures.pop_front();
    }
}

}  // namespace

LoginThrottle::LoginThrottle(ThrottlePolicy perAccount, ThrottlePolicy perAddress,
                             std::size_t maxTrackedKeys)
    : maxTrackedKeys_(maxTrackedKeys), accounts_{perAccount, {}}, addresses_{perAddress, {}} {}

LoginThrottle LoginThrottle::standard() {
    constexpr auto kWindow = std::chrono::minutes(15);
    return LoginThrottle({.maxFailures = 5, .window = kWindow},
                         {.maxFailures = 20, .window = kWindow});
}

std::optional<std::chrono::seconds> LoginThrottle::wait_in(Counter& counter, std::string_view key,
                                                           TimePoint now) {
    const auto found = counter.failures.find(std::string(key));
    if (found == counter.failures.end()) {
        return std::nullopt;
    }
    Failures& failures = found->second;
    drop_expired(failures, counter.policy.window, now);
    // Erasing a key once its times have all expired keeps reads from leaving stale entries in the
    // map.
    if (failures.empty()) {
        counter.failures.erase(found);
        return std::nullopt;
    }
    if (static_cast<int>(failures.size()) < counter.policy.maxFailures) {
        return std::nullopt;
    }
    // Only the last maxFailures are kept, so the front is the one whose expiry frees a try.
    const auto wait = failures.front() + counter.policy.window - now;
    // Rounds up, so a sub-second remainder reports 1 second rather than 0. Example: failures at 0,
    // 2 and 4 minutes with a 10-minute window give 10 − 4 = 6 minutes, or 360 s, at minute 4.
    return std::chrono::ceil<std::chrono::seconds>(wait);
}

void LoginThrottle::add_failure(Counter& counter, std::string_view key, TimePoint now) {
    // When the key budget is reached, expired times are first swept from every key; a key is
    // evicted only if the sweep does not bring the count below the budget.
    if (counter.failures.size() >= maxTrackedKeys_) {
        for (auto entry = counter.failures.begin(); entry != counter.failures.end();) {
            drop_expired(entry->second, counter.policy.window, now);
            entry = entry->second.empty() ? counter.failures.erase(entry) : std::next(entry);
        }
        // An unordered_map's first entry is arbitrary, so which live key is forgotten is
        // unspecified.
        if (counter.failures.size() >= maxTrackedKeys_) {
            // Still full of live entries: forget one rather than grow without bound.
            counter.failures.erase(counter.failures.begin());
        }
    }
    Failures& failures = counter.failures[std::string(key)];
    failures.push_back(now);
    // Trimming to maxFailures keeps the front as the failure whose expiry next allows a try.
    while (static_cast<int>(failures.size()) > counter.policy.maxFailures) {
        failures.pop_front();
    }
}

std::optional<std::chrono::seconds> LoginThrottle::blocked_for(std::string_view account,
                                                               std::string_view address,
                                                               TimePoint now) {
    const std::lock_guard lock(mutex_);
    const auto accountWait = wait_in(accounts_, lower(account), now);
    const auto addressWait = wait_in(addresses_, address, now);
    // When both counters block, the longer wait is reported; otherwise the wait from whichever one
    // blocks.
    if (accountWait && addressWait) {
        return std::max(*accountWait, *addressWait);
    }
    return accountWait ? accountWait : addressWait;
}

void LoginThrottle::record_failure(std::string_view account, std::string_view address,
                                   TimePoint now) {
    const std::lock_guard lock(mutex_);
    add_failure(accounts_, lower(account), now);
    add_failure(addresses_, address, now);
}

void LoginThrottle::record_success(std::string_view account) {
    const std::lock_guard lock(mutex_);
    accounts_.failures.erase(lower(account));
}

}  // namespace zelta::auth
