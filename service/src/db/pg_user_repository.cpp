/*
 * Stores and reads user accounts on PostgreSQL, each method running one statement on the
 * repository's connection and passing its error on through ZELTA_TRY. Selects list
 * ZELTA_USER_COLUMNS or ZELTA_CREDENTIALS_COLUMNS, so the shared row readers see columns in the
 * order they index them. Methods taking an id or login first check it with names_nothing and
 * answer false or nothing without a query. Updates and the delete report whether a row changed, so
 * an unknown id yields false rather than an error.
 */
#include "db/pg_user_repository.h"

#include "db/like_pattern.h"
#include "db/pg_connection.h"
#include "db/pg_rows.h"
#include "db/record_readers.h"

// The same statements as on SQLite, in PostgreSQL's terms. E-mail addresses and user names are
// NOCASE on SQLite: here both sides go through ascii_lower(), which folds ASCII letters only, as
// NOCASE does, and is what the unique indexes are built over, so lookups use them. SQLite's LIKE
// also ignores the case of ASCII letters (only), where PostgreSQL's does not, so both the text and
// the pattern are folded the same way.

namespace zelta::db {

Result<void> PgUserRepository::insert(const NewUser& user) {
    // One timestamp fills both created_at_ms and updated_at_ms, so a new user starts with them
    // equal.
    const auto createdAt = to_unix_ms(user.createdAt);
    // A clash with an existing e-mail or user name, after folding, fails the unique indexes and is
    // returned as this method's error.
    ZELTA_TRY(
        connection_.query("INSERT INTO users (id, email, username, password_hash, "
                          "display_name, created_at_ms, updated_at_ms) "
                          "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                          user.id, user.email, user.username, user.passwordHash, user.displayName,
                          createdAt, createdAt));
    return {};
}

Result<bool> PgUserRepository::email_taken(std::string_view email) {
    if (names_nothing(email)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT 1 FROM users "
                                       "WHERE ascii_lower(email) = ascii_lower($1)",
                                       email));
    // SELECT 1 only tests existence; any matching row makes the value taken.
    return result.rows() > 0;
}

Result<bool> PgUserRepository::username_taken(std::string_view username) {
    if (names_nothing(username)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT 1 FROM users "
                                       "WHERE ascii_lower(username) = ascii_lower($1)",
                                       username));
    return result.rows() > 0;
}

Result<std::optional<UserRecord>> PgUserRepository::find_by_id(std::string_view id) {
    if (names_nothing(id)) {
        return std::optional<UserRecord>();
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_USER_COLUMNS " FROM users WHERE id = $1", id));
    // The id is compared exactly, without the folding used for e-mail and user name.
    return read_first(result, read_user<PgRow>);
}

Result<std::optional<UserRecord>> PgUserRepository::find_by_username(std::string_view username) {
    if (names_nothing(username)) {
        return std::optional<UserRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_USER_COLUMNS " FROM users "
                                       "WHERE ascii_lower(username) = ascii_lower($1)",
                                       username));
    return read_first(result, read_user<PgRow>);
}

Result<std::optional<UserCredentials>> PgUserRepository::find_credentials(LoginField field,
                                                                          std::string_view login) {
    if (names_nothing(login)) {
        return std::optional<UserCredentials>();
    }
    std::string_view sql;
    // Only the compared column differs between the two statements; both select the columns
    // read_credentials reads.
    switch (field) {
        case LoginField::Email:
            sql = "SELECT " ZELTA_CREDENTIALS_COLUMNS
                  " FROM users WHERE ascii_lower(email) = ascii_lower($1)";
            break;
        case LoginField::Username:
            sql = "SELECT " ZELTA_CREDENTIALS_COLUMNS
                  " FROM users WHERE ascii_lower(username) = ascii_lower($1)";
            break;
    }
    ZELTA_TRY_ASSIGN(const auto result, connection_.query(sql, login));
    return read_first(result, read_credentials<PgRow>);
}

// $2 is the raw text and $3 the pattern contains_pattern builds from it. An empty text makes $2 =
// '' true, so every user except excludeUserId matches. E-mail matches only as a whole, while user
// name and display name go through LIKE, where ESCAPE '\\' lets backslashes in the pattern escape.
// Example: limit -1 takes no CASE branch, giving LIMIT NULL and so no limit, and offset -5 becomes
// GREATEST(-5, 0) = 0.
Result<std::vector<UserRecord>> PgUserRepository::search(const UserSearch& query) {
    // User names order as NOCASE orders them: folded ASCII letters, then bytes. SQLite reads a
    // negative LIMIT as no limit and a negative OFFSET as none, where PostgreSQL refuses both.
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT " ZELTA_USER_COLUMNS " FROM users "
                          "WHERE id <> $1 AND ($2 = '' "
                          "OR ascii_lower(username) LIKE ascii_lower($3) ESCAPE '\\' "
                          "OR ascii_lower(display_name) LIKE ascii_lower($3) ESCAPE '\\' "
                          "OR ascii_lower(email) = ascii_lower($2)) "
                          "ORDER BY ascii_lower(username) COLLATE \"C\" "
                          "LIMIT CASE WHEN $4::bigint >= 0 THEN $4::bigint END "
                          "OFFSET GREATEST($5::bigint, 0)",
                          query.excludeUserId, query.text, contains_pattern(query.text),
                          query.limit, query.offset));
    return read_all(result, read_user<PgRow>);
}

Result<bool> PgUserRepository::update_profile(std::string_view id, const ProfileChanges& changes,
                                              TimePoint now) {
    if (names_nothing(id)) {
        return false;
    }
    // Each of the five fields adds a pair, whether it was given and its value, so together they
    // fill $1 to $10. For example, if only bio is given, $5 is true and $6 holds the new bio, and
    // every other CASE keeps its column.
    PgParams params;
    for (const auto* field : {&changes.displayName, &changes.avatar, &changes.bio,
                              &changes.location, &changes.website}) {
        params.add(field->has_value());
        // **field is the inner optional, so a field given with no value writes NULL and clears the
        // column, while a field not given is left alone.
        params.add(field->has_value() ? **field : std::nullopt);
    }
    // Parameters are numbered in the order they are added, so the time is $11 and the id $12.
    params.add(to_unix_ms(now));
    params.add(id);
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.run("UPDATE users SET "
                        "display_name = CASE WHEN $1::boolean THEN $2::text ELSE display_name END, "
                        "avatar = CASE WHEN $3::boolean THEN $4::text ELSE avatar END, "
                        "bio = CASE WHEN $5::boolean THEN $6::text ELSE bio END, "
                        "location = CASE WHEN $7::boolean THEN $8::text ELSE location END, "
                        "website = CASE WHEN $9::boolean THEN $10::text ELSE website END, "
                        "updated_at_ms = $11 "
                        "WHERE id = $12",
                        params));
    // updated_at_ms is set even when no field was given, so an existing id always counts as
    // changed.
    return result.changed() > 0;
}

Result<bool> PgUserRepository::set_password_hash(std::string_view id, std::string_view passwordHash,
                                                 TimePoint now) {
    if (names_nothing(id)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE users SET password_hash = $1, updated_at_ms = $2 "
                                       "WHERE id = $3",
                                       passwordHash, to_unix_ms(now), id));
    return result.changed() > 0;
}

Result<bool> PgUserRepository::set_biometric_enabled(std::string_view id, bool enabled,
                                                     TimePoint now) {
    if (names_nothing(id)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE users SET biometric_enabled = $1, "
                                       "updated_at_ms = $2 WHERE id = $3",
                                       enabled, to_unix_ms(now), id));
    return result.changed() > 0;
}

Result<bool> PgUserRepository::set_presence(std::string_view id, std::string_view status,
                                            TimePoint lastSeen, std::int64_t version) {
    if (names_nothing(id)) {
        return false;
    }
    // The row changes only when the stored presence_version is below version. With 7 stored,
    // version 7 or 6 changes nothing and returns false, while version 8 stores the status, the
    // time and 8.
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE users SET status = $1, last_seen_ms = $2, "
                                       "presence_version = $3 "
                                       "WHERE id = $4 AND presence_version < $3",
                                       status, to_unix_ms(lastSeen), version, id));
    return result.changed() > 0;
}

Result<void> PgUserRepository::set_everyone_offline() {
    // presence_version and last_seen_ms are left as they are, so later set_presence calls still
    // compare against the last stored version.
    ZELTA_TRY(connection_.query("UPDATE users SET status = 'offline' WHERE status <> 'offline'"));
    return {};
}

Result<bool> PgUserRepository::remove(std::string_view id) {
    if (names_nothing(id)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("DELETE FROM users WHERE id = $1", id));
    // Returns false when no user had this id.
    return result.changed() > 0;
}

}  // namespace zelta::db
