#include "db/pg_session_repository.h"

#include "db/pg_connection.h"
#include "db/pg_rows.h"

// Token hashes are BYTEA, bound in the binary format and compared byte for byte: zero bytes and
// high bytes are as significant as any other.

namespace zelta::db {

namespace {

std::span<const unsigned char> bytes(const TokenHash& hash) { return hash; }

Result<void> insert_token(PgConnection& connection, std::string_view sql,
                          const IssuedToken& token) {
    ZELTA_TRY(connection.query(sql, bytes(token.hash), token.sessionId, to_unix_ms(token.issuedAt),
                               to_unix_ms(token.expiresAt)));
    return {};
}

}  // namespace

Result<void> PgSessionRepository::create_session(const NewSession& session) {
    ZELTA_TRY(
        connection_.query("INSERT INTO sessions (id, user_id, created_at_ms) "
                          "VALUES ($1, $2, $3)",
                          session.id, session.userId, to_unix_ms(session.createdAt)));
    return {};
}

Result<void> PgSessionRepository::add_access_token(const IssuedToken& token) {
    return insert_token(connection_,
                        "INSERT INTO access_tokens (token_hash, session_id, issued_at_ms, "
                        "expires_at_ms) VALUES ($1, $2, $3, $4)",
                        token);
}

Result<void> PgSessionRepository::add_refresh_token(const IssuedToken& token) {
    return insert_token(connection_,
                        "INSERT INTO refresh_tokens (token_hash, session_id, issued_at_ms, "
                        "expires_at_ms) VALUES ($1, $2, $3, $4)",
                        token);
}

Result<std::optional<AccessTokenRecord>> PgSessionRepository::find_access_token(
    const TokenHash& hash) {
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT s.id, s.user_id, u.role, t.expires_at_ms, "
                                       "s.revoked_at_ms IS NOT NULL "
                                       "FROM access_tokens t "
                                       "JOIN sessions s ON s.id = t.session_id "
                                       "JOIN users u ON u.id = s.user_id "
                                       "WHERE t.token_hash = $1",
                                       bytes(hash)));
    if (result.rows() == 0) {
        return std::optional<AccessTokenRecord>();
    }
    const auto row = result.row(0);
    return std::optional<AccessTokenRecord>(
        AccessTokenRecord{.sessionId = row.text(0),
                          .userId = row.text(1),
                          .role = row.text(2),
                          .expiresAt = from_unix_ms(row.int64(3)),
                          .sessionRevoked = row.boolean(4)});
}

Result<std::optional<RefreshTokenRecord>> PgSessionRepository::find_refresh_token(
    const TokenHash& hash) {
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT s.id, s.user_id, t.expires_at_ms, "
                                       "t.rotated_at_ms, "
                                       "s.revoked_at_ms IS NOT NULL "
                                       "FROM refresh_tokens t "
                                       "JOIN sessions s ON s.id = t.session_id "
                                       "WHERE t.token_hash = $1",
                                       bytes(hash)));
    if (result.rows() == 0) {
        return std::optional<RefreshTokenRecord>();
    }
    const auto row = result.row(0);
    const auto rotatedAtMs = row.optional_int64(3);
    return std::optional<RefreshTokenRecord>(RefreshTokenRecord{
        .sessionId = row.text(0),
        .userId = row.text(1),
        .expiresAt = from_unix_ms(row.int64(2)),
        .rotatedAt = rotatedAtMs ? std::optional(from_unix_ms(*rotatedAtMs)) : std::nullopt,
        .sessionRevoked = row.boolean(4)});
}

Result<bool> PgSessionRepository::mark_refresh_rotated(const TokenHash& hash, TimePoint now) {
    // Of two racing exchanges, the second waits for the first's row lock and then finds
    // rotated_at_ms set, so it changes nothing.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE refresh_tokens SET rotated_at_ms = $1 "
                                       "WHERE token_hash = $2 AND rotated_at_ms IS NULL",
                                       to_unix_ms(now), bytes(hash)));
    return result.changed() == 1;
}

Result<void> PgSessionRepository::revoke_session(std::string_view sessionId,
                                                 std::string_view reason, TimePoint now) {
    if (names_nothing(sessionId)) {
        return {};
    }
    ZELTA_TRY(
        connection_.query("UPDATE sessions SET revoked_at_ms = $1, revoke_reason = $2 "
                          "WHERE id = $3 AND revoked_at_ms IS NULL",
                          to_unix_ms(now), reason, sessionId));
    return {};
}

Result<void> PgSessionRepository::purge_expired(TimePoint accessCutoff, TimePoint now) {
    // One step under the writer lock, as on SQLite's single writer: the last delete reads the
    // refresh tokens as they were when it began, so a token another instance added to a session
    // meanwhile would be deleted with that session.
    return with_writer_lock(connection_, [&]() -> Result<void> {
        ZELTA_TRY(connection_.query("DELETE FROM access_tokens WHERE expires_at_ms < $1",
                                    to_unix_ms(accessCutoff)));
        ZELTA_TRY(connection_.query("DELETE FROM refresh_tokens WHERE expires_at_ms < $1",
                                    to_unix_ms(now)));
        ZELTA_TRY(
            connection_.query("DELETE FROM sessions WHERE NOT EXISTS "
                              "(SELECT 1 FROM refresh_tokens r "
                              "WHERE r.session_id = sessions.id)"));
        return {};
    });
}

}  // namespace zelta::db
