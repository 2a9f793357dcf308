#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct sqlite3_stmt;

namespace zelta::db {

class Connection;

// A prepared statement borrowed from its Connection's cache for one use: bind values, step
// through rows, read columns. Destroying it resets the statement and clears its bindings, which
// also ends any read it held open. It must not outlive its Connection. Not thread-safe.
//
// Values enter only through bind(); indexes are 1-based as in SQLite. A failed bind is kept and
// reported by the next step() or run(), so binds can be chained.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    template <std::integral T>
    Statement& bind(int index, T value) {
        return bind_int64(index, static_cast<std::int64_t>(value));
    }
    template <std::floating_point T>
    Statement& bind(int index, T value) {
        return bind_double(index, static_cast<double>(value));
    }
    Statement& bind(int index, std::string_view text);
    // Without these, a string literal would convert to bool rather than to string_view.
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, std::span<const unsigned char> blob);
    Statement& bind(int index, std::nullptr_t);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }

    // Binds each argument in order, starting at index 1.
    template <typename... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row: true when a row is ready to read, false when done.
    [[nodiscard]] Result<bool> step();
    // Steps to completion; for statements that return no rows (or whose rows are not wanted).
    [[nodiscard]] Result<void> run();
    // Rows changed by the last INSERT, UPDATE or DELETE that ran to completion.
    int changes() const;

    // Column reads of the current row; indexes are 0-based as in SQLite.
    bool column_is_null(int column) const;
    std::int64_t column_int64(int column) const;
    std::optional<std::int64_t> column_optional_int64(int column) const;
    double column_double(int column) const;
    std::string column_text(int column) const;
    std::optional<std::string> column_optional_text(int column) const;
    std::vector<unsigned char> column_blob(int column) const;

private:
    friend class Connection;
    // `lease` is the cache entry's in-use flag, cleared on destruction; null when the statement
    // is not cached and is finalised here instead.
    Statement(sqlite3_stmt* stmt, bool* lease);

    Statement& bind_int64(int index, std::int64_t value);
    Statement& bind_double(int index, double value);
    Statement& check_bind(int rc, int index);

    sqlite3_stmt* stmt_;
    bool* lease_;
    std::optional<Error> bindError_;
};

}  // namespace zelta::db
