#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/connection.h"
#include "db/statement.h"

// Reading a statement's rows into records, for the repositories.
namespace zelta::db {

// Every row, each turned into a record by `read(const Statement&)`.
template <typename Read>
auto read_all(Statement& statement, Read read) -> Result<std::vector<decltype(read(statement))>> {
    std::vector<decltype(read(statement))> rows;
    while (true) {
        ZELTA_TRY_ASSIGN(const bool row, statement.step());
        if (!row) {
            return rows;
        }
        rows.push_back(read(statement));
    }
}

// The first row's record, or nothing when there is no row.
template <typename Read>
auto read_first(Statement& statement, Read read)
    -> Result<std::optional<decltype(read(statement))>> {
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return std::optional<decltype(read(statement))>();
    }
    return std::optional<decltype(read(statement))>(read(statement));
}

// Runs an UPDATE or DELETE: true when it changed a row.
inline Result<bool> changed_any(Statement& statement) {
    ZELTA_TRY(statement.run());
    return statement.changes() > 0;
}

// The record of the one row that constant `sql` finds for `key` (its only parameter).
template <typename Key, typename Read>
auto find_one(Connection& connection, std::string_view sql, const Key& key, Read read)
    -> Result<std::optional<decltype(read(std::declval<Statement&>()))>> {
    ZELTA_TRY_ASSIGN(auto statement, connection.prepare(sql));
    statement.bind(1, key);
    return read_first(statement, read);
}

// Runs constant `sql` (an UPDATE or DELETE) for `key`: true when it changed a row.
template <typename Key>
Result<bool> change_one(Connection& connection, std::string_view sql, const Key& key) {
    ZELTA_TRY_ASSIGN(auto statement, connection.prepare(sql));
    statement.bind(1, key);
    return changed_any(statement);
}

}  // namespace zelta::db
