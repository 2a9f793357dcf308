#include "db/migrations.h"

#include <string>

#include "common/clock.h"
#include "db/connection.h"

namespace zelta::db {

namespace {

constexpr std::string_view kCreateVersionTable = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
    version       INTEGER PRIMARY KEY,
    name          TEXT    NOT NULL,
    applied_at_ms INTEGER NOT NULL
))sql";

}  // namespace

Result<int> schema_version(Connection& connection) {
    ZELTA_TRY(connection.execute_script(kCreateVersionTable));
    ZELTA_TRY_ASSIGN(auto statement,
                     connection.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return internal_error("schema_version answered no row");
    }
    return static_cast<int>(statement.column_int64(0));
}

Result<int> apply_migrations(Connection& connection, std::span<const Migration> migrations) {
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        if (migrations[i].version != static_cast<int>(i) + 1) {
            return internal_error("migration " + std::string(migrations[i].name) + " is numbered " +
                                  std::to_string(migrations[i].version) + ", expected " +
                                  std::to_string(i + 1));
        }
    }
    const int latest = static_cast<int>(migrations.size());
    ZELTA_TRY_ASSIGN(const int recorded, schema_version(connection));
    if (recorded > latest) {
        return internal_error("the database schema is at version " + std::to_string(recorded) +
                              ", newer than this service knows (" + std::to_string(latest) + ")");
    }
    for (const Migration& migration : migrations) {
        ZELTA_TRY_ASSIGN(auto tx, connection.begin_immediate());
        // Read again under the write lock: another process may have migrated meanwhile.
        ZELTA_TRY_ASSIGN(const int current, schema_version(connection));
        if (current >= migration.version) {
            continue;
        }
        if (auto applied = connection.execute_script(migration.sql); !applied) {
            Error error = applied.error();
            error.detail = "migration " + std::to_string(migration.version) + " (" +
                           std::string(migration.name) + "): " + error.detail;
            return error;
        }
        ZELTA_TRY_ASSIGN(auto record,
                         connection.prepare("INSERT INTO schema_version (version, name, "
                                            "applied_at_ms) VALUES (?, ?, ?)"));
        ZELTA_TRY(record
                      .bind_all(migration.version, migration.name,
                                to_unix_ms(std::chrono::system_clock::now()))
                      .run());
        ZELTA_TRY(tx.commit());
    }
    return latest;
}

}  // namespace zelta::db
