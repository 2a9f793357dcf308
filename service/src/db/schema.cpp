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

// Chats with their members and read markers, messages with reactions, and public share links of
// messages. A message's `seq` orders a chat's history; read markers are the last seq a member saw.
// Message authors are not foreign keys: the assistant writes as "assistant", which is no account.
constexpr std::string_view kChatsAndMessages = R"sql(
CREATE TABLE chats (
    id            TEXT    PRIMARY KEY,
    type          TEXT    NOT NULL CHECK (type IN ('direct', 'group', 'channel', 'assistant')),
    name          TEXT,
    description   TEXT,
    avatar        TEXT,
    is_private    INTEGER NOT NULL DEFAULT 0,
    creator_id    TEXT    NOT NULL,
    pair_key      TEXT    UNIQUE,
    e2ee_enabled  INTEGER NOT NULL DEFAULT 0,
    created_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL
);
CREATE INDEX chats_type ON chats (type);

CREATE TABLE chat_members (
    id            TEXT    PRIMARY KEY,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    role          TEXT    NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
    joined_at_ms  INTEGER NOT NULL,
    last_read_seq INTEGER NOT NULL DEFAULT 0,
    UNIQUE (chat_id, user_id)
);
CREATE INDEX chat_members_user_id ON chat_members (user_id);

CREATE TABLE messages (
    seq           INTEGER PRIMARY KEY AUTOINCREMENT,
    id            TEXT    NOT NULL UNIQUE,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL,
    content       TEXT    NOT NULL,
    type          TEXT    NOT NULL,
    metadata      TEXT    NOT NULL DEFAULT '{}',
    reply_to_id   TEXT,
    created_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    edited_at_ms  INTEGER
);
CREATE INDEX messages_chat_seq ON messages (chat_id, seq);

CREATE TABLE message_reactions (
    message_id    TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    emoji         TEXT    NOT NULL,
    created_at_ms INTEGER NOT NULL,
    PRIMARY KEY (message_id, user_id, emoji)
) WITHOUT ROWID;

CREATE TABLE message_shares (
    id            TEXT    PRIMARY KEY,
    token_hash    BLOB    NOT NULL UNIQUE,
    message_id    TEXT    NOT NULL REFERENCES messages (id) ON DELETE CASCADE,
    creator_id    TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    snapshot      TEXT    NOT NULL,
    view_count    INTEGER NOT NULL DEFAULT 0,
    created_at_ms INTEGER NOT NULL
);
CREATE INDEX message_shares_message_id ON message_shares (message_id);
)sql";

// The keys clients give their sends, so that a send repeated after a lost answer finds the message
// the first one stored. A key is its sender's alone, and is kept for a day (pruned by age). The
// message is not a foreign key: a repeat after the message was deleted must not store it again.
constexpr std::string_view kMessageSendKeys = R"sql(
CREATE TABLE message_send_keys (
    user_id       TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    send_key      TEXT    NOT NULL,
    message_id    TEXT    NOT NULL,
    created_at_ms INTEGER NOT NULL,
    PRIMARY KEY (user_id, send_key)
) WITHOUT ROWID;
CREATE INDEX message_send_keys_created_at ON message_send_keys (created_at_ms);
)sql";

// Presence changes are decided on any instance and may reach the store out of order; each carries
// a version, and a change older than the one stored is not stored.
constexpr std::string_view kPresenceVersions = R"sql(
ALTER TABLE users ADD COLUMN presence_version INTEGER NOT NULL DEFAULT 0;
)sql";

// Devices that receive end-to-end encrypted messages, with the keys they published. A device is
// named by its user and the client's own device id; `registration_seq` grows with every
// registration of the user's devices, so the newest registration is found even when two share a
// millisecond. One-time prekeys leave with their device, devices with their user.
constexpr std::string_view kE2eeDevices = R"sql(
CREATE TABLE e2ee_devices (
    user_id                 TEXT    NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    device_id               TEXT    NOT NULL,
    platform                TEXT    NOT NULL,
    identity_key            TEXT    NOT NULL,
    signed_prekey_id        INTEGER NOT NULL,
    signed_prekey           TEXT    NOT NULL,
    signed_prekey_signature TEXT    NOT NULL,
    registered_at_ms        INTEGER NOT NULL,
    registration_seq        INTEGER NOT NULL,
    PRIMARY KEY (user_id, device_id)
) WITHOUT ROWID;
CREATE INDEX e2ee_devices_user_registration ON e2ee_devices (user_id, registration_seq);

CREATE TABLE e2ee_one_time_prekeys (
    user_id        TEXT    NOT NULL,
    device_id      TEXT    NOT NULL,
    key_id         INTEGER NOT NULL,
    public_key     TEXT    NOT NULL,
    consumed_at_ms INTEGER,
    PRIMARY KEY (user_id, device_id, key_id),
    FOREIGN KEY (user_id, device_id) REFERENCES e2ee_devices (user_id, device_id)
        ON DELETE CASCADE
) WITHOUT ROWID;
)sql";

// Call sessions of chats and who is in them. At most one session of a chat runs at a time (the
// partial unique index), so that two members pressing "call" at once get the same session. A
// participant's row stays after they leave (`left_at_ms`), so that a session remembers whether
// anyone, or a second user, ever joined it. Sessions leave with their chat.
constexpr std::string_view kCallSessions = R"sql(
CREATE TABLE call_sessions (
    id            TEXT    PRIMARY KEY,
    chat_id       TEXT    NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    status        TEXT    NOT NULL CHECK (status IN ('running', 'ended')),
    created_by    TEXT    NOT NULL,
    created_at_ms INTEGER NOT NULL,
    ended_at_ms   INTEGER,
    ended_by      TEXT,
    end_reason    TEXT
);
CREATE UNIQUE INDEX call_sessions_running_chat ON call_sessions (chat_id) WHERE status = 'running';
CREATE INDEX call_sessions_chat ON call_sessions (chat_id);

CREATE TABLE call_participants (
    call_id      TEXT    NOT NULL REFERENCES call_sessions (id) ON DELETE CASCADE,
    user_id      TEXT    NOT NULL,
    joined_at_ms INTEGER NOT NULL,
    left_at_ms   INTEGER,
    PRIMARY KEY (call_id, user_id)
) WITHOUT ROWID;
)sql";

constexpr std::array kMigrations{
    Migration{1, "accounts and sessions", kAccountsAndSessions},
    Migration{2, "chats and messages", kChatsAndMessages},
    Migration{3, "message send keys", kMessageSendKeys},
    Migration{4, "presence versions", kPresenceVersions},
    Migration{5, "end-to-end encryption devices", kE2eeDevices},
    Migration{6, "call sessions", kCallSessions},
};

}  // namespace

std::span<const Migration> service_migrations() { return kMigrations; }

}  // namespace zelta::db
