#include "db/sqlite_user_repository.h"

#include "db/connection.h"
#include "db/like_pattern.h"

namespace zelta::db {

namespace {

// The columns read_user() expects, in its order.
#define ZELTA_USER_COLUMNS                                                                      \
    "id, email, username, display_name, avatar, role, bio, location, website, status, "         \
    "last_seen_ms, kyc_level, trust_score, trust_positive, trust_negative, biometric_enabled, " \
    "created_at_ms, updated_at_ms"

UserRecord read_user(const Statement& row) {
    UserRecord user;
    user.id = row.column_text(0);
    user.email = row.column_text(1);
    user.username = row.column_text(2);
    user.displayName = row.column_optional_text(3);
    user.avatar = row.column_optional_text(4);
    user.role = row.column_text(5);
    user.bio = row.column_optional_text(6);
    user.location = row.column_optional_text(7);
    user.website = row.column_optional_text(8);
    user.status = row.column_text(9);
    if (const auto lastSeen = row.column_optional_int64(10)) {
        user.lastSeen = from_unix_ms(*lastSeen);
    }
    user.kycLevel = static_cast<int>(row.column_int64(11));
    user.trustRating = TrustRating{.score = row.column_int64(12),
                                   .positiveSignals = row.column_int64(13),
                                   .negativeSignals = row.column_int64(14)};
    user.biometricEnabled = row.column_int64(15) != 0;
    user.createdAt = from_unix_ms(row.column_int64(16));
    user.updatedAt = from_unix_ms(row.column_int64(17));
    return user;
}

Result<std::optional<UserRecord>> first_user(Statement& statement) {
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return std::optional<UserRecord>();
    }
    return std::optional<UserRecord>(read_user(statement));
}

Result<bool> exists(Statement& statement) {
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    return row;
}

// Runs an UPDATE or DELETE of one row by id: true when the row was there.
Result<bool> changed_one(Statement& statement) {
    ZELTA_TRY(statement.run());
    return statement.changes() > 0;
}

}  // namespace

Result<void> SqliteUserRepository::insert(const NewUser& user) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("INSERT INTO users (id, email, username, password_hash, "
                                         "display_name, created_at_ms, updated_at_ms) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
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
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_USER_COLUMNS " FROM users WHERE id = ?"));
    statement.bind(1, id);
    return first_user(statement);
}

Result<std::optional<UserRecord>> SqliteUserRepository::find_by_username(
    std::string_view username) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT " ZELTA_USER_COLUMNS
                                                         " FROM users WHERE username = ?"));
    statement.bind(1, username);
    return first_user(statement);
}

Result<std::optional<UserCredentials>> SqliteUserRepository::find_credentials(
    LoginField field, std::string_view login) {
    std::string_view sql;
    switch (field) {
        case LoginField::Email:
            sql = "SELECT id, password_hash FROM users WHERE email = ?";
            break;
        case LoginField::Username:
            sql = "SELECT id, password_hash FROM users WHERE username = ?";
            break;
    }
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare(sql));
    statement.bind(1, login);
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return std::optional<UserCredentials>();
    }
    return std::optional<UserCredentials>(UserCredentials{
        .userId = statement.column_text(0), .passwordHash = statement.column_text(1)});
}

Result<std::vector<UserRecord>> SqliteUserRepository::search(const UserSearch& query) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("SELECT " ZELTA_USER_COLUMNS " FROM users "
                                                         "WHERE id <> ?1 AND (?2 = '' "
                                                         "OR username LIKE ?3 ESCAPE '\\' "
                                                         "OR display_name LIKE ?3 ESCAPE '\\' "
                                                         "OR email = ?2) "
                                                         "ORDER BY username LIMIT ?4 OFFSET ?5"));
    statement.bind_all(query.excludeUserId, query.text, contains_pattern(query.text), query.limit,
                       query.offset);
    std::vector<UserRecord> users;
    while (true) {
        ZELTA_TRY_ASSIGN(const bool row, statement.step());
        if (!row) {
            return users;
        }
        users.push_back(read_user(statement));
    }
}

Result<bool> SqliteUserRepository::update_profile(std::string_view id,
                                                  const ProfileChanges& changes, TimePoint now) {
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
    int index = 0;
    for (const auto* field : {&changes.displayName, &changes.avatar, &changes.bio,
                              &changes.location, &changes.website}) {
        statement.bind(++index, field->has_value());
        statement.bind(++index, field->has_value() ? **field : std::nullopt);
    }
    statement.bind(++index, to_unix_ms(now));
    statement.bind(++index, id);
    return changed_one(statement);
}

Result<bool> SqliteUserRepository::set_password_hash(std::string_view id,
                                                     std::string_view passwordHash, TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("UPDATE users SET password_hash = ?, updated_at_ms = ? "
                                         "WHERE id = ?"));
    statement.bind_all(passwordHash, to_unix_ms(now), id);
    return changed_one(statement);
}

Result<bool> SqliteUserRepository::set_biometric_enabled(std::string_view id, bool enabled,
                                                         TimePoint now) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("UPDATE users SET biometric_enabled = ?, "
                                                         "updated_at_ms = ? WHERE id = ?"));
    statement.bind_all(enabled, to_unix_ms(now), id);
    return changed_one(statement);
}

Result<bool> SqliteUserRepository::set_presence(std::string_view id, std::string_view status,
                                                TimePoint lastSeen) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("UPDATE users SET status = ?, "
                                                         "last_seen_ms = ? WHERE id = ?"));
    statement.bind_all(status, to_unix_ms(lastSeen), id);
    return changed_one(statement);
}

Result<void> SqliteUserRepository::set_everyone_offline() {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("UPDATE users SET status = 'offline' "
                                                         "WHERE status <> 'offline'"));
    return statement.run();
}

Result<bool> SqliteUserRepository::remove(std::string_view id) {
    ZELTA_TRY_ASSIGN(auto statement, connection_.prepare("DELETE FROM users WHERE id = ?"));
    statement.bind(1, id);
    return changed_one(statement);
}

}  // namespace zelta::db
