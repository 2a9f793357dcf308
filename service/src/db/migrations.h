#pragma once

#include <span>
#include <string_view>

#include "common/result.h"

namespace zelta::db {

class Connection;

// One step of the schema: constant SQL (one or more statements, no values) that moves the schema
// from version `version - 1` to `version`.
struct Migration {
    int version{};
    std::string_view name{};
    std::string_view sql{};
};

// Applies, in order, each migration newer than the version recorded in the schema_version table,
// each in its own IMMEDIATE transaction together with its schema_version row, so a failing
// migration leaves the schema at the previous version. Re-running is a no-op. Fails without
// changing anything when `migrations` is not numbered 1, 2, 3… or when the database records a
// version newer than the last migration given. Answers the version the schema is at.
[[nodiscard]] Result<int> apply_migrations(Connection& connection,
                                           std::span<const Migration> migrations);

// The version recorded in schema_version; 0 for a database that has none.
[[nodiscard]] Result<int> schema_version(Connection& connection);

}  // namespace zelta::db
