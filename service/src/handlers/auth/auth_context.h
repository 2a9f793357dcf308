#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "db/store.h"
#include "db/store_pool.h"
#include "handlers/auth/auth_types.h"
#include "handlers/auth/login_throttle.h"
#include "handlers/auth/passwords.h"

namespace zelta::auth {

// What the wallet holds for a user; consulted before an account is deleted.
using FundsLookup = std::function<Result<AccountFunds>(std::string_view userId)>;

// Until a wallet exists every account holds nothing.
inline Result<AccountFunds> no_funds(std::string_view) { return AccountFunds{}; }

// What the account and session handlers announce to the rest of the service (signed-in devices
// among others), without knowing who listens. Each may be called from any thread, and only after
// the change it announces is committed.
struct AuthEvents {
    // The session was revoked; the user's other sessions stay as they are.
    std::function<void(std::string_view userId, std::string_view sessionId)> session_revoked =
        [](std::string_view, std::string_view) {};
    // The account was deleted with every session of it.
    std::function<void(std::string_view userId)> account_deleted = [](std::string_view) {};
};

// Everything the account and session handlers use, owned elsewhere. The store is the calling
// thread's; the rest may be shared between threads.
struct AuthContext {
    db::Store& store;
    const Clock& clock;
    RandomSource& random;
    const PasswordHasher& passwords;
    LoginThrottle& throttle;
    const AuthConfig& config;
    const AuthEvents& events;
    FundsLookup funds = no_funds;
};

// The long-lived parts behind the account and session routes and the realtime handshake, shared
// by every thread; each call borrows a store and builds its AuthContext on the spot.
struct AuthServices {
    db::StorePool& stores;
    const Clock& clock;
    RandomSource& random;
    const PasswordHasher& passwords;
    LoginThrottle& throttle;
    const AuthConfig& config;
    FundsLookup funds = no_funds;
    AuthEvents events{};

    // Runs `work(AuthContext&)`, which answers a Result, on a borrowed store.
    template <typename Work>
    auto with_context(Work&& work) -> decltype(work(std::declval<AuthContext&>())) {
        auto lease = stores.acquire();
        if (!lease) {
            return lease.error();
        }
        AuthContext ctx{*lease.value(), clock, random, passwords, throttle, config, events, funds};
        return work(ctx);
    }
};

}  // namespace zelta::auth
