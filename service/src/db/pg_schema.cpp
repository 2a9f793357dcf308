/*
 * Holds the service's PostgreSQL schema as six numbered migrations, each a block of SQL, listed in
 * version order and handed out through postgres_migrations(). Later blocks build on earlier ones.
 * Migration 2's tables reference users from migration 1, migration 4 alters users, and migrations
 * 5 and 6 reference users and chats. Each block therefore only works on a database that already
 * has the blocks before it. The array is constexpr, and the span returned views that static
 * storage.
 */
#include <array>

#include "db/schema.h"

// The service's schema on PostgreSQL: the same tables, keys, cascades and version numbers as on
// SQLite, in PostgreSQL's types. Where SQLite compares e-mail addresses and user names with
// NOCASE (ASCII letters only), an immutable ascii_lower() does the same folding, whatever the
// database's locale; unique indexes over it keep the handles unique without regard to case.
// Booleans are BOOLEAN, byte strings BYTEA, instants BIGINT milliseconds since the epoch.

namespace zelta::db {

namespace {

// The handles compare bytes (COLLATE "C"), as NOCASE does after folding, whatever the database's
// locale; ascii_lower() keeps its argument's collation, so the folded indexes serve both lookups
// by handle and listings ordered by user name.
constexpr std::string_view kAccountsAndSessions = R"sql(
CREATE FUNCTION ascii_lower(text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    AS $$ SELECT translate($1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') $$;

CREATE TABLE users (
    id                TEXT    PRIMARY KEY,
    email             TEXT    COLLATE "C" NOT NULL,
    username          TEXT    COLLATE "C" NOT NULL,
    password_hash     TEXT    NOT NULL,
    display_name      TEXT,
    avatar            TEXT,
    role              TEXT    NOT NULL DEFAULT 'user',
    bio               TEXT,
    location          TEXT,
    website           TEXT,
    status            TEXT    NOT NULL DEFAULT 'offline',
    last_seen_ms      BIGINT,
    kyc_level         INTEGER NOT NULL DEFAULT 1,
    trust_score       BIGINT  NOT NULL DEFAULT 0,
    trust_positive    BIGINT  NOT NULL DEFAULT 0,
    trust_negative    BIGINT  NOT NULL DEFAULT 0,
    biometric_enabled BOOLEAN NOT NULL DEFAULT FALSE,
    created_at_ms     BIGINT  NOT NULL,
    updated_at_ms     BIGINT  NOT NULL
);
CREATE UNIQUE INDEX users_email_folded ON users (ascii_lower(email));
CREATE UNIQUE INDEX users_username_folded ON users (ascii_lower(username));

CREATE TABLE sessions (
    id            TEXT    PRIMARY KEY,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at_ms BIGINT  NOT NULL,
    revoked_at_ms BIGINT,
    revoke_reason TEXT
);
CREATE INDEX sessions_user_id ON sessions (user_id);

CREATE TABLE access_tokens (
    token_hash    BYTEA   PRIMARY KEY,
    session_id    TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
    issued_at_ms  BIGINT  NOT NULL,
    expires_at_ms BIGINT  NOT NULL
);
CREATE INDEX access_tokens_session_id ON access_tokens (session_id);
CREATE INDEX access_tokens_expires_at ON access_tokens (expires_at_ms);

CREATE TABLE refresh_tokens (
    token_hash    BYTEA   PRIMARY KEY,
    session_id    TEXT    NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
    issued_at_ms  BIGINT  NOT NULL,
    expires_at_ms BIGINT  NOT NULL,
    rotated_at_ms BIGINT
);
CREATE INDEX refresh_tokens_session_id ON refresh_tokens (session_id);
CREATE INDEX refresh_tokens_expires_at ON refresh_tokens (expires_at_ms);
)sql";

// A message's `seq` orders a chat's history and is handed out by writers holding the writer lock,
// so seqs become visible in the order they were given. A member's `member_seq` keeps the order
// members were added in.
constexpr std::string_view kChatsAndMessages = R"sql(
CREATE TABLE chats (
    id            TEXT    PRIMARY KEY,
    type          TEXT    NOT NULL CHECK (type IN ('direct', 'group', 'channel', 'assistant')),
    name          TEXT,
    description   TEXT,
    avatar        TEXT,
    is_private    BOOLEAN NOT NULL DEFAULT FALSE,
    creator_id    TEXT    NOT NULL,
    pair_key      TEXT    UNIQUE,
    e2ee_enabled  BOOLEAN NOT NULL DEFAULT FALSE,
    created_at_ms BIGINT  NOT NULL,
    updated_at_ms BIGINT  NOT NULL
);
CREATE INDEX chats_type ON chats (type);

CREATE TABLE chat_members (
    id            TEXT    PRIMARY KEY,
    member_seq    BIGINT  GENERATED ALWAYS AS IDENTITY UNIQUE,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    role          TEXT    NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
    joined_at_ms  BIGINT  NOT NULL,
    last_read_seq BIGINT  NOT NULL DEFAULT 0,
    UNIQUE (chat_id, user_id)
);
CREATE INDEX chat_members_user_id ON chat_members (user_id);

CREATE TABLE messages (
    seq           BIGINT  GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id            TEXT    NOT NULL UNIQUE,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL,
    content       TEXT    NOT NULL,
    type          TEXT    NOT NULL,
    metadata      TEXT    NOT NULL DEFAULT '{}',
    reply_to_id   TEXT,
    created_at_ms BIGINT  NOT NULL,
    updated_at_ms BIGINT  NOT NULL,
    edited_at_ms  BIGINT
);
CREATE INDEX messages_chat_seq ON messages (chat_id, seq);

CREATE TABLE message_reactions (
    message_id    TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    emoji         TEXT    NOT NULL,
    created_at_ms BIGINT  NOT NULL,
    PRIMARY KEY (message_id, user_id, emoji)
);

CREATE TABLE message_shares (
    id            TEXT    PRIMARY KEY,
    token_hash    BYTEA   NOT NULL UNIQUE,
    message_id    TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
    creator_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    snapshot      TEXT    NOT NULL,
    view_count    BIGINT  NOT NULL DEFAULT 0,
    created_at_ms BIGINT  NOT NULL
);
CREATE INDEX message_shares_message_id ON message_shares (message_id);
)sql";

// Each user's send keys are unique through the (user_id, send_key) primary key. message_id carries
// no foreign key, so deleting a message leaves its keys in place. They go only when
// remove_send_keys_before clears rows by created_at_ms, which is the lookup the index serves.
constexpr std::string_view kMessageSendKeys = R"sql(
CREATE TABLE message_send_keys (
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    send_key      TEXT    NOT NULL,
    message_id    TEXT    NOT NULL,
    created_at_ms BIGINT  NOT NULL,
    PRIMARY KEY (user_id, send_key)
);
CREATE INDEX message_send_keys_created_at ON message_send_keys (created_at_ms);
)sql";

// The column is NOT NULL, so it needs its DEFAULT: users already in the table take version 0 when
// the column is added.
constexpr std::string_view kPresenceVersions = R"sql(
ALTER TABLE users ADD COLUMN presence_version BIGINT NOT NULL DEFAULT 0;
)sql";

// Devices are keyed per user by (user_id, device_id), and one-time prekeys reference that pair.
// Deleting a device removes its prekeys, and deleting a user removes the devices and, in turn,
// their prekeys. The (user_id, registration_seq) index serves reading a user's devices in
// registration_seq order.
constexpr std::string_view kE2eeDevices = R"sql(
CREATE TABLE e2ee_devices (
    user_id                 TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    device_id               TEXT    NOT NULL,
    platform                TEXT    NOT NULL,
    identity_key            TEXT    NOT NULL,
    signed_prekey_id        BIGINT  NOT NULL,
    signed_prekey           TEXT    NOT NULL,
    signed_prekey_signature TEXT    NOT NULL,
    registered_at_ms        BIGINT  NOT NULL,
    registration_seq        BIGINT  NOT NULL,
    PRIMARY KEY (user_id, device_id)
);
CREATE INDEX e2ee_devices_user_registration ON e2ee_devices (user_id, registration_seq);

CREATE TABLE e2ee_one_time_prekeys (
    user_id        TEXT    NOT NULL,
    device_id      TEXT    NOT NULL,
    key_id         BIGINT  NOT NULL,
    public_key     TEXT    NOT NULL,
    consumed_at_ms BIGINT,
    PRIMARY KEY (user_id, device_id, key_id),
    FOREIGN KEY (user_id, device_id) REFERENCES e2ee_devices (user_id, device_id)
        ON DELETE CASCADE
);
)sql";

// The partial unique index allows at most one 'running' call per chat while any number of 'ended'
// calls stay. Inserting a second running call in a chat, or setting one back to running, breaks
// it. Deleting the chat removes its calls, and deleting a call removes its participants, one row
// per user per call.
constexpr std::string_view kCallSessions = R"sql(
CREATE TABLE call_sessions (
    id            TEXT    PRIMARY KEY,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    status        TEXT    NOT NULL CHECK (status IN ('running', 'ended')),
    created_by    TEXT    NOT NULL,
    created_at_ms BIGINT  NOT NULL,
    ended_at_ms   BIGINT,
    ended_by      TEXT,
    end_reason    TEXT
);
CREATE UNIQUE INDEX call_sessions_running_chat ON call_sessions (chat_id) WHERE status = 'running';
CREATE INDEX call_sessions_chat ON call_sessions (chat_id);

CREATE TABLE call_participants (
    call_id      TEXT    NOT NULL REFERENCES call_sessions (id) ON DELETE CASCADE,
    user_id      TEXT    NOT NULL,
    joined_at_ms BIGINT  NOT NULL,
    left_at_ms   BIGINT,
    PRIMARY KEY (call_id, user_id)
);
)sql";

// Versions run from 1 to 6 with no gaps, in the order they are listed; a new migration goes at the
// end with the next number, and its block may only rely on tables the earlier blocks create.
constexpr std::array kMigrations{
    Migration{1, "accounts and sessions", kAccountsAndSessions},
    Migration{2, "chats and messages", kChatsAndMessages},
    Migration{3, "message send keys", kMessageSendKeys},
    Migration{4, "presence versions", kPresenceVersions},
    Migration{5, "end-to-end encryption devices", kE2eeDevices},
    Migration{6, "call sessions", kCallSessions},
};

}  // namespace

// The array becomes a span over its static storage, so callers get a view that stays valid for the
// whole program, not a copy.
std::span<const Migration> postgres_migrations() { return kMigrations; }

}  // namespace zelta::db
