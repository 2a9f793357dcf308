/*
 * Stores messages, their reactions, send keys that map a user's key to a message, and share links
 * with view counts. insert writes the message and then moves the chat's updated time, as two
 * statements with no transaction of their own. page serves either a delta after a known message or
 * an offset page. Both modes return messages oldest first. Single-row reads use find_one or
 * read_first, and changes report whether a row was affected.
 */
#include "db/sqlite_message_repository.h"

#include <algorithm>

#include "db/connection.h"
#include "db/record_readers.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// insert_share and view_share both bind token_hash through this, so the stored and searched values
// take the same form.
std::span<const unsigned char> bytes(const TokenHash& hash) { return hash; }

}  // namespace

// The ten binds must follow the order of ZELTA_MESSAGE_COLUMNS. editedAt stays empty for a message
// never edited.
Result<void> SqliteMessageRepository::insert(const MessageRecord& message) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO messages (" ZELTA_MESSAGE_COLUMNS
                                         ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    std::optional<std::int64_t> editedAt;
    if (message.editedAt) {
        editedAt = to_unix_ms(*message.editedAt);
    }
    ZELTA_TRY(statement
                  .bind_all(message.id, message.chatId, message.userId, message.content,
                            message.type, message.metadata, message.replyToId,
                            to_unix_ms(message.createdAt), to_unix_ms(message.updatedAt), editedAt)
                  .run());
    // The chat's updated_at_ms takes the message's creation time. Being separate from the insert,
    // the two are atomic only under a caller's transaction.
    ZELTA_TRY_ASSIGN(auto touch,
                     connection_.prepare("UPDATE chats SET updated_at_ms = ? WHERE id = ?"));
    return touch.bind_all(to_unix_ms(message.createdAt), message.chatId).run();
}

Result<std::optional<MessageRecord>> SqliteMessageRepository::find(std::string_view id) {
    return find_one(connection_, "SELECT " ZELTA_MESSAGE_COLUMNS " FROM messages WHERE id = ?", id,
                    read_message<SqliteRow>);
}

// The anchor must be looked up with both id and chatId, so that an id from another chat never sets
// the seq.
Result<HistoryPage> SqliteMessageRepository::page(const HistoryQuery& query) {
    if (query.afterMessageId) {
        // Delta only when the message is known and belongs to this chat; a stranger's id or a
        // deleted message falls back to the offset page.
        ZELTA_TRY_ASSIGN(auto anchor, connection_.prepare("SELECT seq FROM messages "
                                                          "WHERE id = ? AND chat_id = ?"));
        anchor.bind_all(*query.afterMessageId, query.chatId);
        ZELTA_TRY_ASSIGN(const bool known, anchor.step());
        if (known) {
            const auto afterSeq = anchor.column_int64(0);
            ZELTA_TRY_ASSIGN(auto statement,
                             connection_.prepare("SELECT " ZELTA_MESSAGE_COLUMNS
                                                 " FROM messages WHERE chat_id = ? AND seq > ? "
                                                 "ORDER BY seq LIMIT ?"));
            // Returns up to `limit` messages after the anchor, ascending by seq.
            statement.bind_all(query.chatId, afterSeq, query.limit);
            ZELTA_TRY_ASSIGN(auto messages, read_all(statement, read_message<SqliteRow>));
            return HistoryPage{.messages = std::move(messages), .mode = HistoryMode::Delta};
        }
    }
    // Takes the newest messages, skipping `offset`, then reverses them. Example: seqs 1–10, limit
    // 3, offset 2 → DESC gives 8, 7, 6 → returned as 6, 7, 8.
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT " ZELTA_MESSAGE_COLUMNS
                                                         " FROM messages WHERE chat_id = ? "
                                                         "ORDER BY seq DESC LIMIT ? OFFSET ?"));
    statement.bind_all(query.chatId, query.limit, query.offset);
    ZELTA_TRY_ASSIGN(auto messages, read_all(statement, read_message<SqliteRow>));
    std::reverse(messages.begin(), messages.end());
    return HistoryPage{.messages = std::move(messages), .mode = HistoryMode::Offset};
}

Result<std::optional<MessageRecord>> SqliteMessageRepository::latest(std::string_view chatId) {
    return find_one(connection_,
                    "SELECT " ZELTA_MESSAGE_COLUMNS
                    " FROM messages WHERE chat_id = ? ORDER BY seq DESC LIMIT 1",
                    chatId, read_message<SqliteRow>);
}

// The edit time and the update time are set to the same instant. There is no author check here,
// and an unknown id returns false.
Result<bool> SqliteMessageRepository::update_content(std::string_view id, std::string_view content,
                                                     TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE messages SET content = ?1, edited_at_ms = ?2, "
                                         "updated_at_ms = ?2 WHERE id = ?3"));
    statement.bind_all(content, to_unix_ms(now), id);
    return changed_any(statement);
}

// Same as update_content, and it also replaces metadata in the same statement.
Result<bool> SqliteMessageRepository::update_content_and_metadata(std::string_view id,
                                                                  std::string_view content,
                                                                  std::string_view metadata,
                                                                  TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE messages SET content = ?1, metadata = ?2, "
                                         "edited_at_ms = ?3, updated_at_ms = ?3 WHERE id = ?4"));
    statement.bind_all(content, metadata, to_unix_ms(now), id);
    return changed_any(statement);
}

Result<bool> SqliteMessageRepository::remove(std::string_view id) {
    return change_one(connection_, "DELETE FROM messages WHERE id = ?", id);
}

// OR IGNORE turns a refused insert into a false result instead of an error.
Result<bool> SqliteMessageRepository::add_reaction(std::string_view messageId,
                                                   std::string_view userId, std::string_view emoji,
                                                   TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT OR IGNORE INTO message_reactions "
                                         "(message_id, user_id, emoji, created_at_ms) "
                                         "VALUES (?, ?, ?, ?)"));
    statement.bind_all(messageId, userId, emoji, to_unix_ms(now));
    return changed_any(statement);
}

Result<bool> SqliteMessageRepository::remove_reaction(std::string_view messageId,
                                                      std::string_view userId,
                                                      std::string_view emoji) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("DELETE FROM message_reactions "
                                         "WHERE message_id = ? AND user_id = ? AND emoji = ?"));
    statement.bind_all(messageId, userId, emoji);
    return changed_any(statement);
}

// For each emoji this gives the number of reactions and whether the viewer is among them: MAX over
// 0/1 comparisons is 1 if any row is the viewer's. Emojis are ordered by their first use. Example:
// A adds X at t1, C adds Y at t2, B adds X at t3; viewer B gets X (2, 1) then Y (1, 0).
Result<std::vector<ReactionSummary>> SqliteMessageRepository::reactions(std::string_view messageId,
                                                                        std::string_view viewerId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT emoji, COUNT(*), MAX(user_id = ?2) "
                                         "FROM message_reactions WHERE message_id = ?1 "
                                         "GROUP BY emoji ORDER BY MIN(created_at_ms), emoji"));
    statement.bind_all(messageId, viewerId);
    return read_all(statement, read_reaction_summary<SqliteRow>);
}

Result<void> SqliteMessageRepository::insert_send_key(const SendKeyRecord& sendKey) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("INSERT INTO message_send_keys (" ZELTA_SEND_KEY_COLUMNS ") "
                            "VALUES (?, ?, ?, ?)"));
    return statement
        .bind_all(sendKey.userId, sendKey.key, sendKey.messageId, to_unix_ms(sendKey.createdAt))
        .run();
}

Result<std::optional<SendKeyRecord>> SqliteMessageRepository::find_send_key(std::string_view userId,
                                                                            std::string_view key) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_SEND_KEY_COLUMNS " FROM message_send_keys "
                                         "WHERE user_id = ? AND send_key = ?"));
    statement.bind_all(userId, key);
    return read_first(statement, read_send_key<SqliteRow>);
}

// Deletes keys created strictly before the cutoff and returns how many rows went.
Result<std::int64_t> SqliteMessageRepository::remove_send_keys_before(TimePoint cutoff) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("DELETE FROM message_send_keys "
                                                         "WHERE created_at_ms < ?"));
    statement.bind(1, to_unix_ms(cutoff));
    ZELTA_TRY(statement.run());
    return static_cast<std::int64_t>(statement.changes());
}

// The seven binds must follow ZELTA_SHARE_COLUMNS, with tokenHash bound as bytes.
Result<void> SqliteMessageRepository::insert_share(const ShareRecord& share) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO message_shares (" ZELTA_SHARE_COLUMNS
                                         ") VALUES (?, ?, ?, ?, ?, ?, ?)"));
    return statement
        .bind_all(share.id, bytes(share.tokenHash), share.messageId, share.creatorId,
                  share.snapshot, share.viewCount, to_unix_ms(share.createdAt))
        .run();
}

Result<std::optional<ShareRecord>> SqliteMessageRepository::find_share(std::string_view id) {
    return find_one(connection_, "SELECT " ZELTA_SHARE_COLUMNS " FROM message_shares WHERE id = ?",
                    id, read_share<SqliteRow>);
}

// RETURNING yields the row as it is after the increment. An unknown hash changes nothing and
// returns nullopt.
Result<std::optional<ShareRecord>> SqliteMessageRepository::view_share(const TokenHash& tokenHash) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE message_shares SET view_count = view_count + 1 "
                                         "WHERE token_hash = ? RETURNING " ZELTA_SHARE_COLUMNS));
    statement.bind(1, bytes(tokenHash));
    ZELTA_TRY_ASSIGN(auto share, read_first(statement, read_share<SqliteRow>));
    // Let the UPDATE finish, so that the count is written even if no one steps further.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool more, statement.step());
    return share;
}

Result<bool> SqliteMessageRepository::remove_share(std::string_view id) {
    return change_one(connection_, "DELETE FROM message_shares WHERE id = ?", id);
}

}  // namespace zelta::db
