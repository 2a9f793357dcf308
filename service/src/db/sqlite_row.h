#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/statement.h"

namespace zelta::db {

// The current row of a Statement, read through the same calls as a PgRow, so that one reader
// (db/record_readers.h) serves both backends. Columns are 0-based. It borrows the statement and
// must not outlive the step it reads.
class SqliteRow {
public:
    // Implicit, so that a reader of rows can be handed to read_all(), read_first() and
    // find_one() (db/rows.h), which pass it the Statement itself.
    SqliteRow(const Statement& statement)  // NOLINT(google-explicit-constructor)
        : statement_(statement) {}

    bool is_null(int column) const { return statement_.column_is_null(column); }
    std::int64_t int64(int column) const { return statement_.column_int64(column); }
    std::optional<std::int64_t> optional_int64(int column) const {
        return statement_.column_optional_int64(column);
    }
    // SQLite has no boolean type: booleans are stored, and comparisons answer, as integers.
    bool boolean(int column) const { return statement_.column_int64(column) != 0; }
    std::string text(int column) const { return statement_.column_text(column); }
    std::optional<std::string> optional_text(int column) const {
        return statement_.column_optional_text(column);
    }
    // A BLOB column.
    std::vector<unsigned char> bytes(int column) const { return statement_.column_blob(column); }

private:
    const Statement& statement_;
};

}  // namespace zelta::db
