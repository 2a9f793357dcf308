#pragma once

#include <functional>
#include <string_view>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "db/store.h"
#include "handlers/auth/auth_types.h"
#include "handlers/auth/login_throttle.h"
#include "handlers/auth/passwords.h"

namespace zelta::auth {

// What the wallet holds for a user; consulted before an account is deleted.
using FundsLookup = std::function<Result<AccountFunds>(std::string_view userId)>;

// Until a wallet exists every account holds nothing.
inline Result<AccountFunds> no_funds(std::string_view) { return AccountFunds{}; }

// Everything the account and session handlers use, owned elsewhere. The store is the calling
// thread's; the rest may be shared between threads.
struct AuthContext {
    db::Store& store;
    const Clock& clock;
    RandomSource& random;
    const PasswordHasher& passwords;
    LoginThrottle& throttle;
    const AuthConfig& config;
    FundsLookup funds = no_funds;
};

}  // namespace zelta::auth
