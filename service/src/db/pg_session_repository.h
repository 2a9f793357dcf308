/*
 * Declares the PostgreSQL implementation of SessionRepository. It is bound at construction to one
 * PgConnection, which it holds by reference and does not own, so the connection must outlive it.
 * Every repository built on that connection shares its open transaction.
 */
#pragma once

#include "db/session_repository.h"

namespace zelta::db {

class PgConnection;

class PgSessionRepository final : public SessionRepository {
public:
    explicit PgSessionRepository(PgConnection& connection) : connection_(connection) {}

    Result<void> create_session(const NewSession& session) override;
    Result<void> add_access_token(const IssuedToken& token) override;
    Result<void> add_refresh_token(const IssuedToken& token) override;
    Result<std::optional<AccessTokenRecord>> find_access_token(const TokenHash& hash) override;
    Result<std::optional<RefreshTokenRecord>> find_refresh_token(const TokenHash& hash) override;
    Result<bool> mark_refresh_rotated(const TokenHash& hash, TimePoint now) override;
    Result<void> revoke_session(std::string_view sessionId, std::string_view reason,
                                TimePoint now) override;
    Result<void> purge_expired(TimePoint accessCutoff, TimePoint now) override;

private:
    PgConnection& connection_;
};

}  // namespace zelta::db
