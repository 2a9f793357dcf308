/*
 * Keeps sessions and their hashed access and refresh tokens in SQLite, and finds tokens again by
 * hash. Each method prepares one statement on the borrowed connection and binds its values in
 * placeholder order. It then either runs the statement or hands it to find_one with a row reader
 * from record_readers.h, read through SqliteRow. All times are stored as Unix milliseconds through
 * to_unix_ms. Rotation and revocation only fill a timestamp that is still NULL, so the first call
 * wins and later calls change nothing.
 */
#include "db/sqlite_session_repository.h"

#include "db/connection.h"
#include "db/record_readers.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// Turns the hash into a byte span, so that bind() takes the blob overload and the hash is stored
// and matched as a BLOB.
std::span<const unsigned char> bytes(const TokenHash& hash) { return hash; }

// Serves both token tables, whose SQL must list its four placeholders in this order: hash, session
// id, issue time, expiry time.
Result<void> insert_token(Connection& connection, std::string_view sql, const IssuedToken& token) {
    ZELTA_TRY_ASSIGN(auto statement, connection.prepare(sql));
    return statement
        .bind_all(bytes(token.hash), token.sessionId, to_unix_ms(token.issuedAt),
                  to_unix_ms(token.expiresAt))
        .run();
}

}  // namespace

Result<void> SqliteSessionRepository::create_session(const NewSession& session) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO sessions (id, user_id, created_at_ms) "
                                         "VALUES (?, ?, ?)"));
    return statement.bind_all(session.id, session.userId, to_unix_ms(session.createdAt)).run();
}

Result<void> SqliteSessionRepository::add_access_token(const IssuedToken& token) {
    return insert_token(connection_,
                        "INSERT INTO access_tokens (token_hash, session_id, issued_at_ms, "
                        "expires_at_ms) VALUES (?, ?, ?, ?)",
                        token);
}

Result<void> SqliteSessionRepository::add_refresh_token(const IssuedToken& token) {
    return insert_token(connection_,
                        "INSERT INTO refresh_tokens (token_hash, session_id, issued_at_ms, "
                        "expires_at_ms) VALUES (?, ?, ?, ?)",
                        token);
}

Result<std::optional<AccessTokenRecord>> SqliteSessionRepository::find_access_token(
    const TokenHash& hash) {
    // The inner joins return no row for a token whose session or user row is gone, so such a token
    // reads as not found.
    return find_one(connection_,
                    "SELECT " ZELTA_ACCESS_TOKEN_COLUMNS
                    " FROM access_tokens t "
                    "JOIN sessions s ON s.id = t.session_id "
                    "JOIN users u ON u.id = s.user_id "
                    "WHERE t.token_hash = ?",
                    bytes(hash), read_access_token<SqliteRow>);
}

Result<std::optional<RefreshTokenRecord>> SqliteSessionRepository::find_refresh_token(
    const TokenHash& hash) {
    // The join means a refresh token whose session row has been deleted is reported as missing.
    return find_one(connection_,
                    "SELECT " ZELTA_REFRESH_TOKEN_COLUMNS
                    " FROM refresh_tokens t "
                    "JOIN sessions s ON s.id = t.session_id "
                    "WHERE t.token_hash = ?",
                    bytes(hash), read_refresh_token<SqliteRow>);
}

// Because of `rotated_at_ms IS NULL`, only the first call for a hash updates a row. That call sees
// changes() == 1 and returns true, while a repeat call or an unknown hash returns false.
Result<bool> SqliteSessionRepository::mark_refresh_rotated(const TokenHash& hash, TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE refresh_tokens SET rotated_at_ms = ? "
                                         "WHERE token_hash = ? AND rotated_at_ms IS NULL"));
    ZELTA_TRY(statement.bind_all(to_unix_ms(now), bytes(hash)).run());
    // changes() is read straight after run() so that it counts this UPDATE and not a later write
    // on the same connection.
    return statement.changes() == 1;
}

// A session that is already revoked keeps its first time and reason, and the repeat call still
// succeeds without saying so.
Result<void> SqliteSessionRepository::revoke_session(std::string_view sessionId,
                                                     std::string_view reason, TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE sessions SET revoked_at_ms = ?, revoke_reason = ? "
                                         "WHERE id = ? AND revoked_at_ms IS NULL"));
    return statement.bind_all(to_unix_ms(now), reason, sessionId).run();
}

// Access tokens go by their own cutoff and refresh tokens by `now`. Sessions are deleted last, so
// a session whose last refresh token has just expired goes in the same call. A session with no
// refresh token is deleted even if it still has access tokens.
Result<void> SqliteSessionRepository::purge_expired(TimePoint accessCutoff, TimePoint now) {
    ZELTA_TRY_ASSIGN(auto accessTokens,
                     connection_.prepare("DELETE FROM access_tokens WHERE expires_at_ms < ?"));
    ZELTA_TRY(accessTokens.bind(1, to_unix_ms(accessCutoff)).run());
    ZELTA_TRY_ASSIGN(auto refreshTokens,
                     connection_.prepare("DELETE FROM refresh_tokens WHERE expires_at_ms < ?"));
    ZELTA_TRY(refreshTokens.bind(1, to_unix_ms(now)).run());
    ZELTA_TRY_ASSIGN(auto sessions, connection_.prepare("DELETE FROM sessions WHERE NOT EXISTS "
                                                        "(SELECT 1 FROM refresh_tokens r "
                                                        "WHERE r.session_id = sessions.id)"));
    return sessions.run();
}

}  // namespace zelta::db
