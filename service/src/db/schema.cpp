#include "db/schema.h"

#include <array>

namespace zelta::db {

namespace {

constexpr std::string_view kAccountsAndSessions = R"sql(
CREATE TABLE users (
    id                TEXT    PRIMARY KEY,
    email             TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    username          TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    password_hash     TEXT    NOT NULL,
    display_name      TEXT,
    avatar            TEXT,
    role              TEXT    NOT NULL DEFAULT 'user',
    bio               TEXT,
    location          TEXT,
    website           TEXT,
    status            TEXT    NOT NULL DEFAULT 'offline',
    last_seen_ms      INTEGER,
    kyc_level         INTEGER NOT NULL DEFAULT 1,
    trust_score       INTEGER NOT NULL DEFAULT 0,
    trust_positive    INTEGER NOT NULL DEFAULT 0,
    trust_negative    INTEGER NOT NULL DEFAULT 0,
    biometric_enabled INTEGER NOT NULL DEFAULT 0,
    created_at_ms     INTEGER NOT NULL,
    updated_at_ms     INTEGER NOT NULL
);

CREATE TABLE sessions (
    id            TEXT    PRIMARY KEY,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at_ms INTEGER NOT NULL,
    revoked_at_ms INTEGER,
    revoke_reason TEXT
);
CREATE INDEX sessions_user_id ON sessions (user_id);

CREATE TABLE access_tokens (
    token_hash    BLOB    PRIMARY KEY,
    session_id    TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
    issued_at_ms  INTEGER NOT NULL,
    expires_at_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX access_tokens_session_id ON access_tokens (session_id);
CREATE INDEX access_tokens_expires_at ON access_tokens (expires_at_ms);

CREATE TABLE refresh_tokens (
    token_hash    BLOB    PRIMARY KEY,
    session_id    TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
    issued_at_ms  INTEGER NOT NULL,
    expires_at_ms INTEGER NOT NULL,
    rotated_at_ms INTEGER
) WITHOUT ROWID;
CREATE INDEX refresh_tokens_session_id ON refresh_tokens (session_id);
CREATE INDEX refresh_tokens_expires_at ON refresh_tokens (expires_at_ms);
)sql";

constexpr std::array kMigrations{
    Migration{1, "accounts and sessions", kAccountsAndSessions},
};

}  // namespace

std::span<const Migration> service_migrations() { return kMigrations; }

}  // namespace zelta::db
