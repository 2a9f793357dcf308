/*
 * Implements ChatRepository over the chats, chat_members and messages tables, and converts
 * ChatType and MemberRole to and from the text stored in SQLite. Single-row and list reads go
 * through the shared find_one, read_first and read_all helpers with row readers. Writes report
 * whether a row changed. Read state is a per-member last_read_seq compared against message seq:
 * add_member seeds it, mark_read advances it and unread_count measures the gap. Several queries
 * reuse numbered parameters, so the order of bind_all arguments must follow the ?N numbers, not
 * the order of appearance.
 */
#include "db/sqlite_chat_repository.h"

#include <array>
#include <utility>

#include "db/connection.h"
#include "db/record_readers.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// These strings are what chats.type holds. Renaming one would leave existing rows that
// parse_chat_type no longer recognises.
constexpr std::array<std::pair<ChatType, std::string_view>, 4> kChatTypes{{
    {ChatType::Direct, "direct"},
    {ChatType::Group, "group"},
    {ChatType::Channel, "channel"},
    {ChatType::Assistant, "assistant"},
}};
// These strings are what chat_members.role holds, with the same storage rule as the chat types.
constexpr std::array<std::pair<MemberRole, std::string_view>, 3> kMemberRoles{{
    {MemberRole::Owner, "owner"},
    {MemberRole::Admin, "admin"},
    {MemberRole::Member, "member"},
}};

// Linear scan over the small table. A value missing from the table yields an empty view, and that
// empty text would be written to the database.
template <typename Enum, std::size_t N>
std::string_view name_of(const std::array<std::pair<Enum, std::string_view>, N>& table,
                         Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

// Exact, case-sensitive match. Text that is not in the table yields nullopt rather than a default.
template <typename Enum, std::size_t N>
std::optional<Enum> value_of(const std::array<std::pair<Enum, std::string_view>, N>& table,
                             std::string_view name) {
    for (const auto& [value, candidate] : table) {
        if (candidate == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view chat_type_name(ChatType type) { return name_of(kChatTypes, type); }
std::optional<ChatType> parse_chat_type(std::string_view name) {
    return value_of(kChatTypes, name);
}
std::string_view member_role_name(MemberRole role) { return name_of(kMemberRoles, role); }
std::optional<MemberRole> parse_member_role(std::string_view name) {
    return value_of(kMemberRoles, name);
}

// The bind order must follow the eleven listed columns. chat.type is stored as its table name, and
// pairKey fills pair_key, the column that find_by_pair_key searches.
Result<void> SqliteChatRepository::insert(const ChatRecord& chat,
                                          std::optional<std::string_view> pairKey) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO chats (id, type, name, description, avatar, "
                                         "is_private, creator_id, pair_key, e2ee_enabled, "
                                         "created_at_ms, updated_at_ms) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    return statement
        .bind_all(chat.id, chat_type_name(chat.type), chat.name, chat.description, chat.avatar,
                  chat.isPrivate, chat.creatorId, pairKey, chat.e2eeEnabled,
                  to_unix_ms(chat.createdAt), to_unix_ms(chat.updatedAt))
        .run();
}

Result<std::optional<ChatRecord>> SqliteChatRepository::find(std::string_view chatId) {
    return find_one(connection_, "SELECT " ZELTA_CHAT_COLUMNS " FROM chats c WHERE c.id = ?",
                    chatId, read_chat<SqliteRow>);
}

// The LEFT JOIN returns the chat even when the user is not a member; the member columns are then
// empty in the row. userId is bound first because its placeholder appears in the ON clause, before
// the WHERE.
Result<std::optional<ChatWithMember>> SqliteChatRepository::find_with_member(
    std::string_view chatId, std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_CHAT_COLUMNS ", " ZELTA_MEMBER_COLUMNS_OF_M
                                         " FROM chats c LEFT JOIN chat_members m "
                                         "ON m.chat_id = c.id AND m.user_id = ? WHERE c.id = ?"));
    statement.bind_all(userId, chatId);
    return read_first(statement, read_chat_with_member<SqliteRow>);
}

Result<std::optional<ChatRecord>> SqliteChatRepository::find_by_pair_key(std::string_view pairKey) {
    return find_one(connection_, "SELECT " ZELTA_CHAT_COLUMNS " FROM chats c WHERE c.pair_key = ?",
                    pairKey, read_chat<SqliteRow>);
}

// Lists only chats the user has a membership row in. They are ordered by newest message time, or
// by creation time for a chat with no messages, latest first, with id breaking ties. The subquery
// runs once per chat.
Result<std::vector<ChatRecord>> SqliteChatRepository::list_for_user(std::string_view userId) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare(
            "SELECT " ZELTA_CHAT_COLUMNS " FROM chats c "
            "JOIN chat_members m ON m.chat_id = c.id AND m.user_id = ? "
            "ORDER BY COALESCE((SELECT MAX(created_at_ms) FROM messages WHERE chat_id = c.id), "
            "c.created_at_ms) DESC, c.id"));
    statement.bind(1, userId);
    return read_all(statement, read_chat<SqliteRow>);
}

// `mine` hides private chats from non-members before the privacy filter applies. Example: a viewer
// who belongs to no private chats gets an empty list for filter 2. The cast below relies on
// PrivacyFilter's values matching the 0, 1 and 2 that ?3 expects.
Result<std::vector<DirectoryEntry>> SqliteChatRepository::directory(ChatType type,
                                                                    std::string_view viewerId,
                                                                    PrivacyFilter privacy) {
    // ?3: 0 all, 1 public only, 2 private only. Private groups show only to their members.
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare(
            "SELECT " ZELTA_CHAT_COLUMNS ", "
            "(SELECT COUNT(*) FROM chat_members WHERE chat_id = c.id), "
            "EXISTS (SELECT 1 FROM chat_members WHERE chat_id = c.id AND user_id = ?2) AS mine "
            "FROM chats c WHERE c.type = ?1 "
            "AND (c.is_private = 0 OR mine) "
            "AND (?3 = 0 OR (?3 = 1 AND c.is_private = 0) OR (?3 = 2 AND c.is_private = 1)) "
            "ORDER BY c.name COLLATE NOCASE, c.id"));
    const int filter = static_cast<int>(privacy);
    statement.bind_all(chat_type_name(type), viewerId, filter);
    return read_all(statement, read_directory_entry<SqliteRow>);
}

// An aggregate without GROUP BY always yields exactly one row, so the step result is ignored.
// COALESCE turns the NULL sum of a memberless chat into 0.
Result<DirectoryEntry> SqliteChatRepository::directory_entry(const ChatRecord& chat,
                                                             std::string_view viewerId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT COUNT(*), COALESCE(SUM(user_id = ?2), 0) "
                                         "FROM chat_members WHERE chat_id = ?1"));
    statement.bind_all(chat.id, viewerId);
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool row, statement.step());
    return directory_entry_of(chat, SqliteRow(statement), 0);
}

// The `e2ee_enabled = 0` guard makes this one-way and repeatable: once enabled, later calls change
// no row.
Result<bool> SqliteChatRepository::enable_e2ee(std::string_view chatId) {
    return change_one(
        connection_, "UPDATE chats SET e2ee_enabled = 1 WHERE id = ? AND e2ee_enabled = 0", chatId);
}

Result<bool> SqliteChatRepository::remove(std::string_view chatId) {
    return change_one(connection_, "DELETE FROM chats WHERE id = ?", chatId);
}

// The new member starts with last_read_seq at the chat's highest seq, or 0 with no messages, so
// earlier history never counts as unread. Example: latest seq 42 gives 42, and unread counting
// begins at 43. ?2 reuses the chatId bound second.
Result<void> SqliteChatRepository::add_member(const MemberRecord& member) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO chat_members (id, chat_id, user_id, role, "
                                         "joined_at_ms, last_read_seq) VALUES (?, ?, ?, ?, ?, "
                                         "(SELECT COALESCE(MAX(seq), 0) FROM messages "
                                         "WHERE chat_id = ?2))"));
    return statement
        .bind_all(member.id, member.chatId, member.userId, member_role_name(member.role),
                  to_unix_ms(member.joinedAt))
        .run();
}

Result<std::optional<MemberRecord>> SqliteChatRepository::find_member(std::string_view chatId,
                                                                      std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_MEMBER_COLUMNS
                                         " FROM chat_members WHERE chat_id = ? AND user_id = ?"));
    statement.bind_all(chatId, userId);
    return read_first(statement, read_member<SqliteRow>);
}

// Members are listed in join order; rowid breaks ties between equal join times in insertion order.
Result<std::vector<MemberRecord>> SqliteChatRepository::members(std::string_view chatId) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT " ZELTA_MEMBER_COLUMNS
                                                         " FROM chat_members WHERE chat_id = ? "
                                                         "ORDER BY joined_at_ms, rowid"));
    statement.bind(1, chatId);
    return read_all(statement, read_member<SqliteRow>);
}

// No ORDER BY, so callers must not depend on the order of the ids.
Result<std::vector<std::string>> SqliteChatRepository::member_ids(std::string_view chatId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT user_id FROM chat_members WHERE chat_id = ?"));
    statement.bind(1, chatId);
    return read_all(statement, read_text<SqliteRow>);
}

Result<bool> SqliteChatRepository::remove_member(std::string_view chatId, std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("DELETE FROM chat_members "
                                                         "WHERE chat_id = ? AND user_id = ?"));
    statement.bind_all(chatId, userId);
    return changed_any(statement);
}

// Moves the marker to the chat's current highest seq. Returns false when the user is not a member.
Result<bool> SqliteChatRepository::mark_read(std::string_view chatId, std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE chat_members SET last_read_seq = "
                                         "(SELECT COALESCE(MAX(seq), 0) FROM messages "
                                         "WHERE chat_id = ?1) "
                                         "WHERE chat_id = ?1 AND user_id = ?2"));
    statement.bind_all(chatId, userId);
    return changed_any(statement);
}

// Counts messages past the member's marker that the user did not write. Example: marker 40,
// messages 41–45, with 43 written by the user, gives 4. A non-member matches no join rows and gets
// 0. The aggregate always yields a row, so the step result is ignored.
Result<std::int64_t> SqliteChatRepository::unread_count(std::string_view chatId,
                                                        std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT COUNT(*) FROM messages ms "
                                         "JOIN chat_members m ON m.chat_id = ms.chat_id "
                                         "AND m.user_id = ?2 "
                                         "WHERE ms.chat_id = ?1 AND ms.seq > m.last_read_seq "
                                         "AND ms.user_id <> ?2"));
    statement.bind_all(chatId, userId);
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool row, statement.step());
    return statement.column_int64(0);
}

// Collects everyone who shares any chat with the user. DISTINCT collapses people met in several
// chats, and the user is excluded.
Result<std::vector<std::string>> SqliteChatRepository::chat_partners(std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT DISTINCT other.user_id FROM chat_members mine "
                                         "JOIN chat_members other ON other.chat_id = mine.chat_id "
                                         "WHERE mine.user_id = ?1 AND other.user_id <> ?1"));
    statement.bind(1, userId);
    return read_all(statement, read_text<SqliteRow>);
}

// A user is never counted as sharing a chat with themself; that case returns before any query.
// Otherwise one matching row is enough, hence LIMIT 1.
Result<bool> SqliteChatRepository::share_a_chat(std::string_view userId,
                                                std::string_view otherUserId) {
    if (userId == otherUserId) {
        return false;
    }
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT 1 FROM chat_members mine "
                                         "JOIN chat_members other ON other.chat_id = mine.chat_id "
                                         "WHERE mine.user_id = ?1 AND other.user_id = ?2 LIMIT 1"));
    statement.bind(1, userId);
    statement.bind(2, otherUserId);
    ZELTA_TRY_ASSIGN(const bool found, statement.step());
    return found;
}

}  // namespace zelta::db
