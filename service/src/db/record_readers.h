#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "db/chat_repository.h"
#include "db/e2ee_repository.h"
#include "db/message_repository.h"
#include "db/session_repository.h"
#include "db/user_repository.h"

// Turning one row into a record, written once for both backends: each reader takes a SqliteRow
// (db/sqlite_row.h) or a PgRow (db/pg_connection.h). Beside each reader stands the list of
// columns it expects, in its order; a query selects exactly that list (and, where said, a few
// columns after it). Where the backends need different SQL for a column — a computed boolean,
// a case-folded comparison — the difference stays in the query: the reader sees the same values.
//
// Booleans read through boolean(): PostgreSQL's own type, an integer on SQLite.
namespace zelta::db {

template <typename Row>
concept RecordRow = requires(const Row& row, int column) {
    { row.is_null(column) } -> std::same_as<bool>;
    { row.int64(column) } -> std::same_as<std::int64_t>;
    { row.optional_int64(column) } -> std::same_as<std::optional<std::int64_t>>;
    { row.boolean(column) } -> std::same_as<bool>;
    { row.text(column) } -> std::same_as<std::string>;
    { row.optional_text(column) } -> std::same_as<std::optional<std::string>>;
    { row.bytes(column) } -> std::same_as<std::vector<unsigned char>>;
};

// A query's only column, as text (ids of members, partners…).
template <RecordRow Row>
std::string read_text(const Row& row) {
    return row.text(0);
}

// Users.

#define ZELTA_USER_COLUMNS                                                                      \
    "id, email, username, display_name, avatar, role, bio, location, website, status, "         \
    "last_seen_ms, kyc_level, trust_score, trust_positive, trust_negative, biometric_enabled, " \
    "created_at_ms, updated_at_ms"

template <RecordRow Row>
UserRecord read_user(const Row& row) {
    UserRecord user;
    user.id = row.text(0);
    user.email = row.text(1);
    user.username = row.text(2);
    user.displayName = row.optional_text(3);
    user.avatar = row.optional_text(4);
    user.role = row.text(5);
    user.bio = row.optional_text(6);
    user.location = row.optional_text(7);
    user.website = row.optional_text(8);
    user.status = row.text(9);
    if (const auto lastSeen = row.optional_int64(10)) {
        user.lastSeen = from_unix_ms(*lastSeen);
    }
    user.kycLevel = static_cast<int>(row.int64(11));
    user.trustRating = TrustRating{
        .score = row.int64(12), .positiveSignals = row.int64(13), .negativeSignals = row.int64(14)};
    user.biometricEnabled = row.boolean(15);
    user.createdAt = from_unix_ms(row.int64(16));
    user.updatedAt = from_unix_ms(row.int64(17));
    return user;
}

#define ZELTA_CREDENTIALS_COLUMNS "id, password_hash"

template <RecordRow Row>
UserCredentials read_credentials(const Row& row) {
    return UserCredentials{.userId = row.text(0), .passwordHash = row.text(1)};
}

// Chats and their members.

// For a query over `chats c`.
#define ZELTA_CHAT_COLUMNS                                                        \
    "c.id, c.type, c.name, c.description, c.avatar, c.is_private, c.creator_id, " \
    "c.e2ee_enabled, c.created_at_ms, c.updated_at_ms"
inline constexpr int kChatColumnCount = 10;

template <RecordRow Row>
ChatRecord read_chat(const Row& row) {
    ChatRecord chat;
    chat.id = row.text(0);
    chat.type = parse_chat_type(row.text(1)).value_or(ChatType::Group);
    chat.name = row.optional_text(2);
    chat.description = row.optional_text(3);
    chat.avatar = row.optional_text(4);
    chat.isPrivate = row.boolean(5);
    chat.creatorId = row.text(6);
    chat.e2eeEnabled = row.boolean(7);
    chat.createdAt = from_unix_ms(row.int64(8));
    chat.updatedAt = from_unix_ms(row.int64(9));
    return chat;
}

// `chat` with what the directory adds from two columns starting at `column`: the number of
// members, then whether the viewer is one of them.
template <RecordRow Row>
DirectoryEntry directory_entry_of(ChatRecord chat, const Row& row, int column) {
    return DirectoryEntry{.chat = std::move(chat),
                          .memberCount = row.int64(column),
                          .isMember = row.boolean(column + 1)};
}

// ZELTA_CHAT_COLUMNS, then the member count and whether the viewer is a member.
template <RecordRow Row>
DirectoryEntry read_directory_entry(const Row& row) {
    return directory_entry_of(read_chat(row), row, kChatColumnCount);
}

#define ZELTA_MEMBER_COLUMNS "id, chat_id, user_id, role, joined_at_ms"
// The same columns of `chat_members m`, for a query that joins it.
#define ZELTA_MEMBER_COLUMNS_OF_M "m.id, m.chat_id, m.user_id, m.role, m.joined_at_ms"

// The member columns starting at `column`.
template <RecordRow Row>
MemberRecord member_at(const Row& row, int column) {
    return MemberRecord{
        .id = row.text(column),
        .chatId = row.text(column + 1),
        .userId = row.text(column + 2),
        .role = parse_member_role(row.text(column + 3)).value_or(MemberRole::Member),
        .joinedAt = from_unix_ms(row.int64(column + 4))};
}

template <RecordRow Row>
MemberRecord read_member(const Row& row) {
    return member_at(row, 0);
}

// ZELTA_CHAT_COLUMNS, then ZELTA_MEMBER_COLUMNS_OF_M from a LEFT JOIN: null when the user is not
// a member.
template <RecordRow Row>
ChatWithMember read_chat_with_member(const Row& row) {
    ChatWithMember found{.chat = read_chat(row), .member = std::nullopt};
    if (!row.is_null(kChatColumnCount)) {
        found.member = member_at(row, kChatColumnCount);
    }
    return found;
}

// Messages, their reactions, send keys and shares.

#define ZELTA_MESSAGE_COLUMNS                                                     \
    "id, chat_id, user_id, content, type, metadata, reply_to_id, created_at_ms, " \
    "updated_at_ms, edited_at_ms"

template <RecordRow Row>
MessageRecord read_message(const Row& row) {
    MessageRecord message;
    message.id = row.text(0);
    message.chatId = row.text(1);
    message.userId = row.text(2);
    message.content = row.text(3);
    message.type = row.text(4);
    message.metadata = row.text(5);
    message.replyToId = row.optional_text(6);
    message.createdAt = from_unix_ms(row.int64(7));
    message.updatedAt = from_unix_ms(row.int64(8));
    if (const auto edited = row.optional_int64(9)) {
        message.editedAt = from_unix_ms(*edited);
    }
    return message;
}

// The emoji, how many reacted with it, and whether the viewer did (computed per backend).
template <RecordRow Row>
ReactionSummary read_reaction_summary(const Row& row) {
    return ReactionSummary{
        .emoji = row.text(0), .count = row.int64(1), .reactedByMe = row.boolean(2)};
}

#define ZELTA_SEND_KEY_COLUMNS "user_id, send_key, message_id, created_at_ms"

template <RecordRow Row>
SendKeyRecord read_send_key(const Row& row) {
    return SendKeyRecord{.userId = row.text(0),
                         .key = row.text(1),
                         .messageId = row.text(2),
                         .createdAt = from_unix_ms(row.int64(3))};
}

#define ZELTA_SHARE_COLUMNS \
    "id, token_hash, message_id, creator_id, snapshot, view_count, created_at_ms"

template <RecordRow Row>
ShareRecord read_share(const Row& row) {
    ShareRecord share;
    share.id = row.text(0);
    const auto hash = row.bytes(1);
    std::copy_n(hash.begin(), std::min(hash.size(), share.tokenHash.size()),
                share.tokenHash.begin());
    share.messageId = row.text(2);
    share.creatorId = row.text(3);
    share.snapshot = row.text(4);
    share.viewCount = row.int64(5);
    share.createdAt = from_unix_ms(row.int64(6));
    return share;
}

// Sessions and their tokens.

// For a query over `access_tokens t` joined to `sessions s` and the session's `users u`.
#define ZELTA_ACCESS_TOKEN_COLUMNS \
    "s.id, s.user_id, u.role, t.expires_at_ms, s.revoked_at_ms IS NOT NULL"

template <RecordRow Row>
AccessTokenRecord read_access_token(const Row& row) {
    return AccessTokenRecord{.sessionId = row.text(0),
                             .userId = row.text(1),
                             .role = row.text(2),
                             .expiresAt = from_unix_ms(row.int64(3)),
                             .sessionRevoked = row.boolean(4)};
}

// For a query over `refresh_tokens t` joined to `sessions s`.
#define ZELTA_REFRESH_TOKEN_COLUMNS \
    "s.id, s.user_id, t.expires_at_ms, t.rotated_at_ms, s.revoked_at_ms IS NOT NULL"

template <RecordRow Row>
RefreshTokenRecord read_refresh_token(const Row& row) {
    const auto rotatedAtMs = row.optional_int64(3);
    return RefreshTokenRecord{
        .sessionId = row.text(0),
        .userId = row.text(1),
        .expiresAt = from_unix_ms(row.int64(2)),
        .rotatedAt = rotatedAtMs ? std::optional(from_unix_ms(*rotatedAtMs)) : std::nullopt,
        .sessionRevoked = row.boolean(4)};
}

// End-to-end encryption: a device of `e2ee_devices d` and, from a LEFT JOIN of
// `e2ee_one_time_prekeys k`, the one-time prekey handed out with it (NULLs when none is left).
#define ZELTA_KEY_BUNDLE_COLUMNS                                                                \
    "d.user_id, d.device_id, d.platform, d.identity_key, d.signed_prekey_id, d.signed_prekey, " \
    "d.signed_prekey_signature, d.registered_at_ms, k.key_id, k.public_key"

template <RecordRow Row>
KeyBundle read_key_bundle(const Row& row) {
    KeyBundle bundle;
    bundle.device = DeviceRecord{
        .userId = row.text(0),
        .deviceId = row.text(1),
        .platform = row.text(2),
        .identityKey = row.text(3),
        .signedPreKey = {.keyId = row.int64(4), .key = row.text(5), .signature = row.text(6)},
        .registeredAt = from_unix_ms(row.int64(7))};
    if (const auto keyId = row.optional_int64(8)) {
        bundle.oneTimePreKey = OneTimePreKeyRecord{.keyId = *keyId, .key = row.text(9)};
    }
    return bundle;
}

}  // namespace zelta::db
