#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"

namespace zelta::db {

class Connection;
class PgConnection;

// One step of the schema: constant SQL (one or more statements, no values) that moves the schema
// from version `version - 1` to `version`.
struct Migration {
    int version{};
    std::string_view name{};
    std::string_view sql{};
};

// What the migration runner needs of a database. A "locked" transaction is one that no other
// runner, in this process or another, can hold at the same time.
class MigrationTarget {
public:
    virtual ~MigrationTarget() = default;

    [[nodiscard]] virtual Result<void> begin_locked() = 0;
    [[nodiscard]] virtual Result<void> commit() = 0;
    virtual void rollback() = 0;
    // The version recorded in the schema_version table (created when missing); 0 when none.
    [[nodiscard]] virtual Result<int> recorded_version() = 0;
    [[nodiscard]] virtual Result<void> run_script(std::string_view sql) = 0;
    [[nodiscard]] virtual Result<void> record(const Migration& migration,
                                              std::int64_t appliedAtMs) = 0;
};

// Applies, in order, each migration newer than the version recorded in the schema_version table,
// each in its own locked transaction together with its schema_version row, so a failing
// migration leaves the schema at the previous version and several service instances starting at
// once apply each migration exactly once. Re-running is a no-op. Fails without changing anything
// when `migrations` is not numbered 1, 2, 3… or when the database records a version newer than
// the last migration given. Answers the version the schema is at.
[[nodiscard]] Result<int> apply_migrations(MigrationTarget& target,
                                           std::span<const Migration> migrations);

// The same on SQLite (locked: BEGIN IMMEDIATE) and on PostgreSQL (locked: an advisory lock of
// its own, held to the end of each transaction).
[[nodiscard]] Result<int> apply_migrations(Connection& connection,
                                           std::span<const Migration> migrations);
[[nodiscard]] Result<int> apply_migrations(PgConnection& connection,
                                           std::span<const Migration> migrations);

// The version recorded in schema_version; 0 for a database that has none.
[[nodiscard]] Result<int> schema_version(Connection& connection);
[[nodiscard]] Result<int> schema_version(PgConnection& connection);

}  // namespace zelta::db
