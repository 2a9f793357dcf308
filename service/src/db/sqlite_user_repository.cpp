/*
 * Stores user accounts in SQLite: inserts, lookups, search, profile and presence updates, and
 * deletion. Reads go through find_one or read_all with a reader from record_readers.h, read
 * through SqliteRow. Writes report through changed_any or change_one whether a row matched. Many
 * methods call bind() without checking its result. That is allowed because Statement keeps the
 * first bind error and returns it when the statement is stepped.
 */
#include "db/sqlite_user_repository.h"

#include "db/connection.h"
#include "db/like_pattern.h"
#include "db/record_readers.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// Steps once: true when the query yields any row. The caller's Statement then resets on
// destruction.
Result<bool> exists(Statement& statement) {
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    return row;
}

}  // namespace

Result<void> SqliteUserRepository::insert(const NewUser& user) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO users (id, email, username, password_hash, "
                                         "display_name, created_at_ms, updated_at_ms) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // A new user starts with the same created and updated time.
    const auto createdAt = to_unix_ms(user.createdAt);
    return statement
        .bind_all(user.id, user.email, user.username, user.passwordHash, user.displayName,
                  createdAt, createdAt)
        .run();
}

Result<bool> SqliteUserRepository::email_taken(std::string_view email) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT 1 FROM users WHERE email = ?"));
    statement.bind(1, email);
    return exists(statement);
}

Result<bool> SqliteUserRepository::username_taken(std::string_view username) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT 1 FROM users WHERE username = ?"));
    statement.bind(1, username);
    return exists(statement);
}

Result<std::optional<UserRecord>> SqliteUserRepository::find_by_id(std::string_view id) {
    return find_one(connection_, "SELECT " ZELTA_USER_COLUMNS " FROM users WHERE id = ?", id,
                    read_user<SqliteRow>);
}

Result<std::optional<UserRecord>> SqliteUserRepository::find_by_username(
    std::string_view username) {
    return find_one(connection_, "SELECT " ZELTA_USER_COLUMNS " FROM users WHERE username = ?",
                    username, read_user<SqliteRow>);
}

// Both login fields use the same columns and reader, and differ only in the column matched in
// WHERE.
Result<std::optional<UserCredentials>> SqliteUserRepository::find_credentials(
    LoginField field, std::string_view login) {
    std::string_view sql;
    switch (field) {
        case LoginField::Email:
            sql = "SELECT " ZELTA_CREDENTIALS_COLUMNS " FROM users WHERE email = ?";
            break;
        case LoginField::Username:
            sql = "SELECT " ZELTA_CREDENTIALS_COLUMNS " FROM users WHERE username = ?";
            break;
    }
    return find_one(connection_, sql, login, read_credentials<SqliteRow>);
}

// The numbered placeholders let one bound value be used twice. ?1 leaves out the searching user,
// and an empty ?2 matches every other user. ?3 is contains_pattern(text), matched with LIKE and a
// backslash escape against username and display name. Email must equal the text exactly. bind_all
// fills indexes 1 to 5 in that order.
Result<std::vector<UserRecord>> SqliteUserRepository::search(const UserSearch& query) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT " ZELTA_USER_COLUMNS " FROM users "
                                                         "WHERE id <> ?1 AND (?2 = '' "
                                                         "OR username LIKE ?3 ESCAPE '\\' "
                                                         "OR display_name LIKE ?3 ESCAPE '\\' "
                                                         "OR email = ?2) "
                                                         "ORDER BY username LIMIT ?4 OFFSET ?5"));
    statement.bind_all(query.excludeUserId, query.text, contains_pattern(query.text), query.limit,
                       query.offset);
    return read_all(statement, read_user<SqliteRow>);
}

Result<bool> SqliteUserRepository::update_profile(std::string_view id,
                                                  const ProfileChanges& changes, TimePoint now) {
    // Each field has a flag and value pair. With flag 0 the CASE keeps the current column. With
    // flag 1 the column takes the value, and NULL when that value is empty. For example, if only
    // displayName is given, ?1 = 1 and ?2 = the name, while ?3, ?5, ?7 and ?9 are 0.
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("UPDATE users SET "
                            "display_name = CASE WHEN ?1 THEN ?2 ELSE display_name END, "
                            "avatar = CASE WHEN ?3 THEN ?4 ELSE avatar END, "
                            "bio = CASE WHEN ?5 THEN ?6 ELSE bio END, "
                            "location = CASE WHEN ?7 THEN ?8 ELSE location END, "
                            "website = CASE WHEN ?9 THEN ?10 ELSE website END, "
                            "updated_at_ms = ?11 "
                            "WHERE id = ?12"));
    // The loop binds indexes 1 to 10 in pairs, so the list order must match the SQL's column
    // order. The last two binds must land on ?11 and ?12.
    int index = 0;
    for (const auto* field : {&changes.displayName, &changes.avatar, &changes.bio,
                              &changes.location, &changes.website}) {
        statement.bind(++index, field->has_value());
        statement.bind(++index, field->has_value() ? **field : std::nullopt);
    }
    statement.bind(++index, to_unix_ms(now));
    statement.bind(++index, id);
    return changed_any(statement);
}

Result<bool> SqliteUserRepository::set_password_hash(std::string_view id,
                                                     std::string_view passwordHash, TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE users SET password_hash = ?, updated_at_ms = ? "
                                         "WHERE id = ?"));
    statement.bind_all(passwordHash, to_unix_ms(now), id);
    return changed_any(statement);
}

Result<bool> SqliteUserRepository::set_biometric_enabled(std::string_view id, bool enabled,
                                                         TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("UPDATE users SET biometric_enabled = ?, "
                                                         "updated_at_ms = ? WHERE id = ?"));
    statement.bind_all(enabled, to_unix_ms(now), id);
    return changed_any(statement);
}

// `presence_version < ?` keeps presence moving forward only. With version 5 stored, an update
// carrying 5 or 4 changes nothing and returns false, while one carrying 6 applies.
Result<bool> SqliteUserRepository::set_presence(std::string_view id, std::string_view status,
                                                TimePoint lastSeen, std::int64_t version) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("UPDATE users SET status = ?, last_seen_ms = ?, "
                            "presence_version = ? WHERE id = ? AND presence_version < ?"));
    statement.bind_all(status, to_unix_ms(lastSeen), version, id, version);
    return changed_any(statement);
}

// The WHERE leaves rows that are already offline untouched.
Result<void> SqliteUserRepository::set_everyone_offline() {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("UPDATE users SET status = 'offline' "
                                                         "WHERE status <> 'offline'"));
    return statement.run();
}

// Returns whether change_one reports a deleted row; an unknown id gives false.
Result<bool> SqliteUserRepository::remove(std::string_view id) {
    return change_one(connection_, "DELETE FROM users WHERE id = ?", id);
}

}  // namespace zelta::db
