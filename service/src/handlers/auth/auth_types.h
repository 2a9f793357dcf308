#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "db/user_repository.h"

// Requests the account and session handlers take (already parsed into types, not yet checked
// against the rules) and the replies they give.
namespace zelta::auth {

// ---- Requests ----

struct RegisterRequest {
    std::string email{};
    std::string username{};
    std::string password{};
    std::optional<std::string> displayName{};
    bool tosAccepted = false;
    std::string clientAddress{};  // the peer's address, from the connection
};

struct LoginRequest {
    std::string login{};  // an e-mail address (it has an '@') or a user name
    std::string password{};
    std::string clientAddress{};  // the peer's address, from the connection
};

// The refresh token from the JSON body (native runtimes) or else from the cookie (browsers).
struct RefreshRequest {
    std::optional<std::string> refreshToken{};
};

// Fields the client sent; see db::ProfileChanges for absent versus cleared.
using ProfileUpdateRequest = db::ProfileChanges;

struct MobileSecurityUpdate {
    bool biometricEnabled = false;
};

struct UserListQuery {
    std::string search{};
    int limit = 100;
    int offset = 0;
};

// ---- The caller ----

// Who an access token speaks for. Built only by authenticate().
struct Principal {
    std::string userId{};
    std::string sessionId{};
    std::string role{};
};

// ---- Replies ----

struct TokenPair {
    std::string token{};         // access token
    std::string refreshToken{};  // goes in the body for native runtimes, in a cookie for browsers
    TimePoint accessExpiresAt{};
    TimePoint refreshExpiresAt{};
};

// Sign-in and registration: the user and a fresh session.
struct SessionReply {
    db::UserRecord user{};
    TokenPair tokens{};
};

// Whose eyes a user record is for: the account owner sees the e-mail address, others do not.
enum class Audience { Owner, Public };

struct UserReply {
    db::UserRecord user{};
    Audience audience = Audience::Public;
};

struct UserListReply {
    std::vector<db::UserRecord> users{};  // shown to the public
};

struct DeleteAccountReply {
    std::string userId{};
};

struct MobileSecurityReply {
    bool biometricEnabled = false;
};

struct TurnCredentialsReply {
    std::vector<std::string> urls{};
    std::string username{};
    std::string credential{};
    std::int64_t expiresAtUnix = 0;
};

// ---- Configuration ----

struct TurnConfig {
    std::string sharedSecret{};  // the TURN server's static-auth-secret; empty: not offered
    std::vector<std::string> urls{};
    std::chrono::seconds lifetime = std::chrono::hours(1);
};

struct AuthConfig {
    std::chrono::seconds accessTokenLifetime = std::chrono::minutes(15);
    std::chrono::seconds refreshTokenLifetime = std::chrono::days(30);
    // Windows of one desktop app share a refresh token, and two of them may exchange it at the
    // same moment. A second exchange this soon after the first is such a race, not a stolen copy:
    // it gets its own pair in the same session instead of revoking it.
    std::chrono::seconds refreshReuseGrace = std::chrono::seconds(30);
    // How long an expired access token is still recognised (and answered with "Token expired"
    // rather than "Invalid token") before purge_expired_sessions deletes it.
    std::chrono::seconds expiredTokenMemory = std::chrono::days(1);
    TurnConfig turn{};
};

// What the wallet holds for a user, in minor units; an account is deleted only when both are 0.
struct AccountFunds {
    std::int64_t balance = 0;
    std::int64_t held = 0;
};

}  // namespace zelta::auth
