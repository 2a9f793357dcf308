#include "db/pg_session_repository.h"

#include "db/pg_connection.h"
#include "db/pg_rows.h"
#include "db/record_readers.h"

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
                     connection_.query("SELECT " ZELTA_ACCESS_TOKEN_COLUMNS " FROM access_tokens t "
                                       "JOIN sessions s ON s.id = t.session_id "
                                       "JOIN users u ON u.id = s.user_id "
                                       "WHERE t.token_hash = $1",
                                       bytes(hash)));
    return read_first(result, read_access_token<PgRow>);
}

Result<std::optional<RefreshTokenRecord>> PgSessionRepository::find_refresh_token(
    const TokenHash& hash) {
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("SELECT " ZELTA_REFRESH_TOKEN_COLUMNS
                                                          " FROM refresh_tokens t "
                                                          "JOIN sessions s ON s.id = t.session_id "
                                                          "WHERE t.token_hash = $1",
                                                          bytes(hash)));
    return read_first(result, read_refresh_token<PgRow>);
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
