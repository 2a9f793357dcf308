/*
 * Stores messages, reactions, send keys and shares in PostgreSQL over one borrowed PgConnection,
 * with one parameterized statement per method. The pg_rows helpers turn result rows into records.
 * Reads, updates and deletes by text key check names_nothing first and answer "none", empty or
 * false without a round trip. Updates and deletes report success as `changed() > 0`, so a missing
 * row gives false rather than an error. Failed queries pass their Error up through ZELTA_TRY. Only
 * insert takes the writer lock, because it is the only statement that draws a seq.
 */
#include "db/pg_message_repository.h"

#include <algorithm>

#include "db/pg_connection.h"
#include "db/pg_rows.h"
#include "db/record_readers.h"

// The same statements as on SQLite, in PostgreSQL's terms. Text is ordered with COLLATE "C", which
// compares bytes as SQLite's BINARY does whatever the database's locale.

namespace zelta::db {

namespace {

// Views the fixed-size hash as a span of bytes, the form the token_hash BYTEA column is bound in,
// so every byte, zeros included, takes part in the comparison.
std::span<const unsigned char> bytes(const TokenHash& hash) { return hash; }

}  // namespace

Result<void> PgMessageRepository::insert(const MessageRecord& message) {
    // Converted only when the message has been edited; otherwise the optional stays empty for the
    // nullable edited_at_ms column.
    std::optional<std::int64_t> editedAt;
    if (message.editedAt) {
        editedAt = to_unix_ms(*message.editedAt);
    }
    // A seq is drawn when the row is inserted but seen only when its transaction commits. With
    // several writers, a smaller seq could then appear after a larger one and be skipped by every
    // reader that already fetched past it. Writers hold the writer lock from the insert until
    // their commit, so seqs become visible in the order they were drawn.
    return with_writer_lock(connection_, [&]() -> Result<void> {
        // One statement inserts the message and sets the chat's updated_at_ms to the message's
        // created time ($8), so the two change together. A chat_id naming no chat fails the
        // messages foreign key. The ten values follow the order of ZELTA_MESSAGE_COLUMNS, so any
        // change to that list must be matched here.
        ZELTA_TRY(connection_.query("WITH stored AS (INSERT INTO messages (" ZELTA_MESSAGE_COLUMNS
                                    ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)) "
                                    "UPDATE chats SET updated_at_ms = $8 WHERE id = $2",
                                    message.id, message.chatId, message.userId, message.content,
                                    message.type, message.metadata, message.replyToId,
                                    to_unix_ms(message.createdAt), to_unix_ms(message.updatedAt),
                                    editedAt));
        return {};
    });
}

Result<std::optional<MessageRecord>> PgMessageRepository::find(std::string_view id) {
    if (names_nothing(id)) {
        return std::optional<MessageRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_MESSAGE_COLUMNS " FROM messages WHERE id = $1", id));
    // id is UNIQUE in messages, so there is at most one row; read_first turns no row into an empty
    // optional.
    return read_first(result, read_message<PgRow>);
}

// An empty chat id here means one holding a NUL byte, and it gets an empty Offset page. A usable
// afterMessageId leads to a Delta page of what follows that message. In every other case the page
// is counted back from the newest message.
Result<HistoryPage> PgMessageRepository::page(const HistoryQuery& query) {
    if (names_nothing(query.chatId)) {
        return HistoryPage{.messages = {}, .mode = HistoryMode::Offset};
    }
    if (query.afterMessageId && !names_nothing(*query.afterMessageId)) {
        // Delta only when the message is known and belongs to this chat; a stranger's id or a
        // deleted message falls back to the offset page.
        ZELTA_TRY_ASSIGN(
            const auto anchor,
            connection_.query("SELECT seq FROM messages WHERE id = $1 AND chat_id = $2",
                              *query.afterMessageId, query.chatId));
        if (anchor.rows() > 0) {
            // The anchor's seq is the boundary; the delta query takes seq strictly greater, so the
            // anchor message itself is never sent again.
            const auto afterSeq = anchor.row(0).int64(0);
            ZELTA_TRY_ASSIGN(const auto result,
                             connection_.query("SELECT " ZELTA_MESSAGE_COLUMNS
                                               " FROM messages WHERE chat_id = $1 AND seq > $2 "
                                               "ORDER BY seq LIMIT $3",
                                               query.chatId, afterSeq, query.limit));
            // Ascending with LIMIT: with 50 messages after the anchor and limit 20, the 20 oldest
            // of them come back, and a later delta from the last of those continues where this one
            // stopped.
            return HistoryPage{.messages = read_all(result, read_message<PgRow>),
                               .mode = HistoryMode::Delta};
        }
    }
    // Counting back from the newest: with 100 messages, limit 20 and offset 20, this takes seqs 80
    // down to 61, the 21st to 40th newest.
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("SELECT " ZELTA_MESSAGE_COLUMNS
                                                          " FROM messages WHERE chat_id = $1 "
                                                          "ORDER BY seq DESC LIMIT $2 OFFSET $3",
                                                          query.chatId, query.limit, query.offset));
    auto messages = read_all(result, read_message<PgRow>);
    // Reversed so the offset page is in ascending seq order too, the same order as a delta page
    // (61 up to 80 in the example above).
    std::reverse(messages.begin(), messages.end());
    return HistoryPage{.messages = std::move(messages), .mode = HistoryMode::Offset};
}

// Newest by seq, the order inserts became visible in under the writer lock, not by created_at_ms.
Result<std::optional<MessageRecord>> PgMessageRepository::latest(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return std::optional<MessageRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_MESSAGE_COLUMNS
                          " FROM messages WHERE chat_id = $1 ORDER BY seq DESC LIMIT 1",
                          chatId));
    return read_first(result, read_message<PgRow>);
}

Result<bool> PgMessageRepository::update_content(std::string_view id, std::string_view content,
                                                 TimePoint now) {
    if (names_nothing(id)) {
        return false;
    }
    // Both edited_at_ms and updated_at_ms take `now`. An unknown id changes no row and gives
    // false.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE messages SET content = $1, edited_at_ms = $2, "
                                       "updated_at_ms = $2 WHERE id = $3",
                                       content, to_unix_ms(now), id));
    return result.changed() > 0;
}

Result<bool> PgMessageRepository::update_content_and_metadata(std::string_view id,
                                                              std::string_view content,
                                                              std::string_view metadata,
                                                              TimePoint now) {
    if (names_nothing(id)) {
        return false;
    }
    // Replaces content and metadata in one statement, so a reader never sees one without the
    // other; the edit times are set as in update_content.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE messages SET content = $1, metadata = $2, "
                                       "edited_at_ms = $3, updated_at_ms = $3 WHERE id = $4",
                                       content, metadata, to_unix_ms(now), id));
    return result.changed() > 0;
}

Result<bool> PgMessageRepository::remove(std::string_view id) {
    if (names_nothing(id)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("DELETE FROM messages WHERE id = $1", id));
    return result.changed() > 0;
}

Result<bool> PgMessageRepository::add_reaction(std::string_view messageId, std::string_view userId,
                                               std::string_view emoji, TimePoint now) {
    // Only a repeated reaction is passed over; a missing message or user still fails (Conflict),
    // as it does on SQLite, whose OR IGNORE leaves foreign keys alone.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("INSERT INTO message_reactions "
                                       "(message_id, user_id, emoji, created_at_ms) "
                                       "VALUES ($1, $2, $3, $4) "
                                       "ON CONFLICT (message_id, user_id, emoji) DO NOTHING",
                                       messageId, userId, emoji, to_unix_ms(now)));
    // DO NOTHING leaves changed() at 0 for a reaction already stored, so true means a new row was
    // added.
    return result.changed() > 0;
}

Result<bool> PgMessageRepository::remove_reaction(std::string_view messageId,
                                                  std::string_view userId, std::string_view emoji) {
    if (names_nothing(messageId, userId, emoji)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("DELETE FROM message_reactions "
                                       "WHERE message_id = $1 AND user_id = $2 AND emoji = $3",
                                       messageId, userId, emoji));
    return result.changed() > 0;
}

Result<std::vector<ReactionSummary>> PgMessageRepository::reactions(std::string_view messageId,
                                                                    std::string_view viewerId) {
    if (names_nothing(messageId)) {
        return std::vector<ReactionSummary>();
    }
    // One row per emoji holds the number of reactors and whether viewerId is among them. Emojis
    // are ordered by their earliest reaction, with ties broken by byte order. Example: x at t=5 by
    // u1 and u2, y at t=3 by u2, viewer u1 gives y (1, false), then x (2, true).
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT emoji, COUNT(*), BOOL_OR(user_id = $2) "
                          "FROM message_reactions WHERE message_id = $1 "
                          "GROUP BY emoji ORDER BY MIN(created_at_ms), emoji COLLATE \"C\"",
                          messageId, viewerId));
    return read_all(result, read_reaction_summary<PgRow>);
}

Result<void> PgMessageRepository::insert_send_key(const SendKeyRecord& sendKey) {
    // A key already stored for this user breaks the (user_id, send_key) primary key and comes back
    // as an error; find_send_key is how the earlier row is read.
    ZELTA_TRY(connection_.query("INSERT INTO message_send_keys (" ZELTA_SEND_KEY_COLUMNS ") "
                                "VALUES ($1, $2, $3, $4)",
                                sendKey.userId, sendKey.key, sendKey.messageId,
                                to_unix_ms(sendKey.createdAt)));
    return {};
}

Result<std::optional<SendKeyRecord>> PgMessageRepository::find_send_key(std::string_view userId,
                                                                        std::string_view key) {
    if (names_nothing(userId, key)) {
        return std::optional<SendKeyRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_SEND_KEY_COLUMNS " FROM message_send_keys "
                                       "WHERE user_id = $1 AND send_key = $2",
                                       userId, key));
    return read_first(result, read_send_key<PgRow>);
}

Result<std::int64_t> PgMessageRepository::remove_send_keys_before(TimePoint cutoff) {
    // The comparison is strict, so a key created exactly at the cutoff is kept; the count is the
    // number of rows deleted.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("DELETE FROM message_send_keys WHERE created_at_ms < $1",
                                       to_unix_ms(cutoff)));
    return static_cast<std::int64_t>(result.changed());
}

Result<void> PgMessageRepository::insert_share(const ShareRecord& share) {
    // view_count comes from the record instead of the column default, and the token hash goes in
    // as bytes so that view_share can find the row by it.
    ZELTA_TRY(connection_.query("INSERT INTO message_shares (" ZELTA_SHARE_COLUMNS
                                ") VALUES ($1, $2, $3, $4, $5, $6, $7)",
                                share.id, bytes(share.tokenHash), share.messageId, share.creatorId,
                                share.snapshot, share.viewCount, to_unix_ms(share.createdAt)));
    return {};
}

Result<std::optional<ShareRecord>> PgMessageRepository::find_share(std::string_view id) {
    if (names_nothing(id)) {
        return std::optional<ShareRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_SHARE_COLUMNS " FROM message_shares WHERE id = $1", id));
    return read_first(result, read_share<PgRow>);
}

Result<std::optional<ShareRecord>> PgMessageRepository::view_share(const TokenHash& tokenHash) {
    // Counts the view and reads the share in one statement. RETURNING yields the row after the
    // increment, so a first view reports view_count 1. An unknown hash changes nothing and returns
    // no share.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE message_shares SET view_count = view_count + 1 "
                                       "WHERE token_hash = $1 RETURNING " ZELTA_SHARE_COLUMNS,
                                       bytes(tokenHash)));
    return read_first(result, read_share<PgRow>);
}

Result<bool> PgMessageRepository::remove_share(std::string_view id) {
    if (names_nothing(id)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("DELETE FROM message_shares WHERE id = $1", id));
    return result.changed() > 0;
}

}  // namespace zelta::db
