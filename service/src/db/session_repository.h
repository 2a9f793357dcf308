#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"

namespace zelta::db {

// What is stored of a token: its 32-byte hash, never the token itself.
using TokenHash = std::array<unsigned char, 32>;

// A session is one sign-in: a family of access and refresh tokens that rotation keeps renewing
// and that is revoked as a whole.
struct NewSession {
    std::string id{};
    std::string userId{};
    TimePoint createdAt{};
};

struct IssuedToken {
    TokenHash hash{};
    std::string sessionId{};
    TimePoint issuedAt{};
    TimePoint expiresAt{};
};

struct AccessTokenRecord {
    std::string sessionId{};
    std::string userId{};
    std::string role{};
    TimePoint expiresAt{};
    bool sessionRevoked = false;
};

struct RefreshTokenRecord {
    std::string sessionId{};
    std::string userId{};
    TimePoint expiresAt{};
    std::optional<TimePoint> rotatedAt{};  // when it was exchanged for a successor
    bool sessionRevoked = false;
};

class SessionRepository {
public:
    virtual ~SessionRepository() = default;

    [[nodiscard]] virtual Result<void> create_session(const NewSession& session) = 0;
    [[nodiscard]] virtual Result<void> add_access_token(const IssuedToken& token) = 0;
    [[nodiscard]] virtual Result<void> add_refresh_token(const IssuedToken& token) = 0;
    [[nodiscard]] virtual Result<std::optional<AccessTokenRecord>> find_access_token(
        const TokenHash& hash) = 0;
    [[nodiscard]] virtual Result<std::optional<RefreshTokenRecord>> find_refresh_token(
        const TokenHash& hash) = 0;
    // Marks a refresh token as exchanged; false when it already was (or does not exist), so that
    // of two racing exchanges of one token only one wins.
    [[nodiscard]] virtual Result<bool> mark_refresh_rotated(const TokenHash& hash,
                                                            TimePoint now) = 0;
    // Revokes the session and with it every token of its family.
    [[nodiscard]] virtual Result<void> revoke_session(std::string_view sessionId,
                                                      std::string_view reason, TimePoint now) = 0;
    // Deletes access tokens that expired before `accessCutoff`, refresh tokens expired before
    // `now`, and sessions left without a live refresh token.
    [[nodiscard]] virtual Result<void> purge_expired(TimePoint accessCutoff, TimePoint now) = 0;
};

}  // namespace zelta::db
