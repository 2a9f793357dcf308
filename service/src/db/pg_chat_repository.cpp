/*
 * Stores chats and members in PostgreSQL's chats and chat_members tables, reading messages for
 * ordering and unread counts, one statement per method through the referenced PgConnection. Where
 * a method checks ids with names_nothing, a rejected one short-circuits to an empty, false or zero
 * answer with no query. Reading position is kept as last_read_seq: add_member and mark_read set it
 * to the chat's highest message seq, and unread_count counts later messages by other users.
 * directory and directory_entry add each chat's member count and whether the viewer belongs to it.
 */
#include "db/pg_chat_repository.h"

#include "db/pg_connection.h"
#include "db/pg_rows.h"
#include "db/record_readers.h"

// The same statements as on SQLite, in PostgreSQL's terms. Text is ordered with COLLATE "C", which
// compares bytes as SQLite's BINARY does whatever the database's locale; names fold ASCII letters
// only through ascii_lower(), as NOCASE does, and sort NULLs first, as SQLite does.

namespace zelta::db {

// The type is stored as its name from chat_type_name, and pairKey is the value find_by_pair_key
// later matches.
Result<void> PgChatRepository::insert(const ChatRecord& chat,
                                      std::optional<std::string_view> pairKey) {
    ZELTA_TRY(
        connection_.query("INSERT INTO chats (id, type, name, description, avatar, "
                          "is_private, creator_id, pair_key, e2ee_enabled, "
                          "created_at_ms, updated_at_ms) "
                          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                          chat.id, chat_type_name(chat.type), chat.name, chat.description,
                          chat.avatar, chat.isPrivate, chat.creatorId, pairKey, chat.e2eeEnabled,
                          to_unix_ms(chat.createdAt), to_unix_ms(chat.updatedAt)));
    return {};
}

Result<std::optional<ChatRecord>> PgChatRepository::find(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return std::optional<ChatRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_CHAT_COLUMNS " FROM chats c WHERE c.id = $1", chatId));
    return read_first(result, read_chat<PgRow>);
}

// The LEFT JOIN keeps the chat row when the user is not a member, so the answer is empty only when
// the chat is missing.
Result<std::optional<ChatWithMember>> PgChatRepository::find_with_member(std::string_view chatId,
                                                                         std::string_view userId) {
    if (names_nothing(chatId)) {
        return std::optional<ChatWithMember>();
    }
    if (names_nothing(userId)) {
        // No user is named so: the chat, without a member.
        ZELTA_TRY_ASSIGN(auto chat, find(chatId));
        return chat ? std::optional<ChatWithMember>(ChatWithMember{std::move(*chat), std::nullopt})
                    : std::optional<ChatWithMember>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_CHAT_COLUMNS ", " ZELTA_MEMBER_COLUMNS_OF_M
                                       " FROM chats c LEFT JOIN chat_members m "
                                       "ON m.chat_id = c.id AND m.user_id = $2 WHERE c.id = $1",
                                       chatId, userId));
    return read_first(result, read_chat_with_member<PgRow>);
}

Result<std::optional<ChatRecord>> PgChatRepository::find_by_pair_key(std::string_view pairKey) {
    if (names_nothing(pairKey)) {
        return std::optional<ChatRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("SELECT " ZELTA_CHAT_COLUMNS
                                                          " FROM chats c WHERE c.pair_key = $1",
                                                          pairKey));
    return read_first(result, read_chat<PgRow>);
}

// Newest activity first: a chat's latest message time, or its creation time when it has no
// messages, ties broken by id bytes. Example: A's last message at 500 and B created at 700 with
// none list B, then A.
Result<std::vector<ChatRecord>> PgChatRepository::list_for_user(std::string_view userId) {
    if (names_nothing(userId)) {
        return std::vector<ChatRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query(
            "SELECT " ZELTA_CHAT_COLUMNS " FROM chats c "
            "JOIN chat_members m ON m.chat_id = c.id AND m.user_id = $1 "
            "ORDER BY COALESCE((SELECT MAX(created_at_ms) FROM messages WHERE chat_id = c.id), "
            "c.created_at_ms) DESC, c.id COLLATE \"C\"",
            userId));
    return read_all(result, read_chat<PgRow>);
}

// Lists chats of one type that the viewer may see, each with its member count and whether the
// viewer is a member, sorted by ASCII-lowercased name with unnamed chats first, then by id.
Result<std::vector<DirectoryEntry>> PgChatRepository::directory(ChatType type,
                                                                std::string_view viewerId,
                                                                PrivacyFilter privacy) {
    // $3: 0 all, 1 public only, 2 private only. Private groups show only to their members. The
    // membership test is written out twice: a select-list alias cannot be used in WHERE here.
    const int filter = static_cast<int>(privacy);
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query(
            "SELECT " ZELTA_CHAT_COLUMNS ", "
            "(SELECT COUNT(*) FROM chat_members WHERE chat_id = c.id), "
            "EXISTS (SELECT 1 FROM chat_members WHERE chat_id = c.id AND user_id = $2) "
            "FROM chats c WHERE c.type = $1 "
            "AND (NOT c.is_private "
            "OR EXISTS (SELECT 1 FROM chat_members WHERE chat_id = c.id AND user_id = $2)) "
            "AND ($3 = 0 OR ($3 = 1 AND NOT c.is_private) OR ($3 = 2 AND c.is_private)) "
            "ORDER BY ascii_lower(c.name) COLLATE \"C\" NULLS FIRST, c.id COLLATE \"C\"",
            chat_type_name(type), viewerId, filter));
    return read_all(result, read_directory_entry<PgRow>);
}

// COALESCE turns BOOL_OR's NULL over a chat with no members into FALSE, alongside a count of 0.
Result<DirectoryEntry> PgChatRepository::directory_entry(const ChatRecord& chat,
                                                         std::string_view viewerId) {
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT COUNT(*), COALESCE(BOOL_OR(user_id = $2), FALSE) "
                                       "FROM chat_members WHERE chat_id = $1",
                                       chat.id, viewerId));
    // An aggregate without GROUP BY always answers one row.
    return directory_entry_of(chat, result.row(0), 0);
}

// True only for the call that switched encryption on; false when it was already on or the chat is
// missing.
Result<bool> PgChatRepository::enable_e2ee(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return false;
    }
    // Under READ COMMITTED a second UPDATE of the row waits for the first to commit and then
    // re-checks the condition, so only one of two concurrent calls changes it.
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("UPDATE chats SET e2ee_enabled = TRUE "
                                                          "WHERE id = $1 AND NOT e2ee_enabled",
                                                          chatId));
    return result.changed() > 0;
}

Result<bool> PgChatRepository::remove(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("DELETE FROM chats WHERE id = $1", chatId));
    return result.changed() > 0;
}

// The new member's last_read_seq starts at the chat's highest message seq, 0 when there is none,
// so earlier messages do not count as unread. Example: messages up to seq 7 give 7, and
// unread_count then counts only seq above 7.
Result<void> PgChatRepository::add_member(const MemberRecord& member) {
    ZELTA_TRY(
        connection_.query("INSERT INTO chat_members (id, chat_id, user_id, role, "
                          "joined_at_ms, last_read_seq) VALUES ($1, $2, $3, $4, $5, "
                          "(SELECT COALESCE(MAX(seq), 0) FROM messages "
                          "WHERE chat_id = $2))",
                          member.id, member.chatId, member.userId, member_role_name(member.role),
                          to_unix_ms(member.joinedAt)));
    return {};
}

Result<std::optional<MemberRecord>> PgChatRepository::find_member(std::string_view chatId,
                                                                  std::string_view userId) {
    if (names_nothing(chatId, userId)) {
        return std::optional<MemberRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_MEMBER_COLUMNS
                                       " FROM chat_members WHERE chat_id = $1 AND user_id = $2",
                                       chatId, userId));
    return read_first(result, read_member<PgRow>);
}

Result<std::vector<MemberRecord>> PgChatRepository::members(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return std::vector<MemberRecord>();
    }
    // member_seq stands in for SQLite's rowid: the order rows were added in.
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("SELECT " ZELTA_MEMBER_COLUMNS
                                                          " FROM chat_members WHERE chat_id = $1 "
                                                          "ORDER BY joined_at_ms, member_seq",
                                                          chatId));
    return read_all(result, read_member<PgRow>);
}

// No ORDER BY: ids come back in whatever order the server returns.
Result<std::vector<std::string>> PgChatRepository::member_ids(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return std::vector<std::string>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT user_id FROM chat_members WHERE chat_id = $1", chatId));
    return read_all(result, read_text<PgRow>);
}

// True only when a membership row was deleted; its last_read_seq goes with it, so a later
// add_member starts from the then-highest seq.
Result<bool> PgChatRepository::remove_member(std::string_view chatId, std::string_view userId) {
    if (names_nothing(chatId, userId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("DELETE FROM chat_members WHERE chat_id = $1 AND user_id = $2", chatId,
                          userId));
    return result.changed() > 0;
}

// Moves last_read_seq to the chat's current highest seq; false when the user is not a member.
// Example: highest seq 12 sets 12, leaving nothing unread.
Result<bool> PgChatRepository::mark_read(std::string_view chatId, std::string_view userId) {
    if (names_nothing(chatId, userId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE chat_members SET last_read_seq = "
                                       "(SELECT COALESCE(MAX(seq), 0) FROM messages "
                                       "WHERE chat_id = $1) "
                                       "WHERE chat_id = $1 AND user_id = $2",
                                       chatId, userId));
    return result.changed() > 0;
}

// Counts messages above the member's last_read_seq written by someone else; for a non-member the
// join matches nothing and the count is 0.
Result<std::int64_t> PgChatRepository::unread_count(std::string_view chatId,
                                                    std::string_view userId) {
    if (names_nothing(chatId, userId)) {
        return std::int64_t{0};
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT COUNT(*) FROM messages ms "
                                       "JOIN chat_members m ON m.chat_id = ms.chat_id "
                                       "AND m.user_id = $2 "
                                       "WHERE ms.chat_id = $1 AND ms.seq > m.last_read_seq "
                                       "AND ms.user_id <> $2",
                                       chatId, userId));
    // COUNT without GROUP BY always answers one row, so row 0 exists.
    return result.row(0).int64(0);
}

// Distinct users sharing at least one chat with the user, never the user; no order is set.
Result<std::vector<std::string>> PgChatRepository::chat_partners(std::string_view userId) {
    if (names_nothing(userId)) {
        return std::vector<std::string>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT DISTINCT other.user_id FROM chat_members mine "
                                       "JOIN chat_members other ON other.chat_id = mine.chat_id "
                                       "WHERE mine.user_id = $1 AND other.user_id <> $1",
                                       userId));
    return read_all(result, read_text<PgRow>);
}

// The same id twice answers false with no query; LIMIT 1 stops at the first shared chat.
Result<bool> PgChatRepository::share_a_chat(std::string_view userId, std::string_view otherUserId) {
    if (userId == otherUserId || names_nothing(userId, otherUserId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT 1 FROM chat_members mine "
                                       "JOIN chat_members other ON other.chat_id = mine.chat_id "
                                       "WHERE mine.user_id = $1 AND other.user_id = $2 LIMIT 1",
                                       userId, otherUserId));
    return result.rows() > 0;
}

}  // namespace zelta::db
