/*
 * Wraps one sqlite3_stmt, covering binding, stepping and column reads. The destructor either hands
 * a cached statement back by resetting it and clearing its lease flag, or finalises a statement
 * that has no lease. A failed bind is kept instead of returned, and step() reports it.
 */
#include "db/statement.h"

#include <sqlite3.h>

#include "db/sqlite_error.h"

namespace zelta::db {

Statement::Statement(sqlite3_stmt* stmt, bool* lease) : stmt_(stmt), lease_(lease) {}

// The moved-from object is left with a null statement and lease, so its destructor does nothing
// and only one object releases the cache entry.
Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), lease_(other.lease_), bindError_(std::move(other.bindError_)) {
    other.stmt_ = nullptr;
    other.lease_ = nullptr;
}

Statement::~Statement() {
    if (stmt_ == nullptr) {
        return;
    }
    if (lease_ == nullptr) {
        sqlite3_finalize(stmt_);
        return;
    }
    // Reset ends the statement's read (or write) so it holds no lock while it sits in the cache.
    sqlite3_reset(stmt_);
    // Clearing the bindings stops the next user of the cached statement from seeing this use's
    // values.
    sqlite3_clear_bindings(stmt_);
    *lease_ = false;
}

Statement& Statement::check_bind(int rc, int index) {
    // Only the first failure is kept, so the error names the earliest bad index.
    if (rc != SQLITE_OK && !bindError_) {
        bindError_ =
            sqlite_error(sqlite3_db_handle(stmt_), rc, "bind parameter " + std::to_string(index));
    }
    return *this;
}

Statement& Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value), index);
}

Statement& Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(stmt_, index, value), index);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view only needs to live for this
    // call.
    return check_bind(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        index);
}

Statement& Statement::bind(int index, std::span<const unsigned char> blob) {
    // A zero-length blob with a null pointer would bind NULL; point at something instead.
    static const unsigned char kEmpty = 0;
    const void* data = blob.empty() ? &kEmpty : blob.data();
    return check_bind(sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT),
                      index);
}

Statement& Statement::bind(int index, std::nullptr_t) {
    return check_bind(sqlite3_bind_null(stmt_, index), index);
}

// A recorded bind error is returned before stepping, so the statement never runs with a parameter
// missing.
Result<bool> Statement::step() {
    if (bindError_) {
        return *bindError_;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Every other result code becomes an error that carries the statement's SQL text.
    return sqlite_error(sqlite3_db_handle(stmt_), rc, sqlite3_sql(stmt_));
}

// Any rows are stepped past and thrown away, and the first error stops the loop.
Result<void> Statement::run() {
    while (true) {
        ZELTA_TRY_ASSIGN(const bool row, step());
        if (!row) {
            return {};
        }
    }
}

// sqlite3_changes counts the connection's most recent completed INSERT, UPDATE or DELETE, not only
// this statement's. It must therefore be read before any other write.
int Statement::changes() const { return sqlite3_changes(sqlite3_db_handle(stmt_)); }

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::column_optional_int64(int column) const {
    if (column_is_null(column)) {
        return std::nullopt;
    }
    return column_int64(column);
}

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // The size is taken after the text, so it counts the bytes of the text just fetched. A NULL
    // column gives an empty string, and only column_optional_text tells NULL apart.
    const int size = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::column_optional_text(int column) const {
    if (column_is_null(column)) {
        return std::nullopt;
    }
    return column_text(column);
}

std::vector<unsigned char> Statement::column_blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // Both NULL and a zero-length blob come back as an empty vector.
    if (data == nullptr) {
        return {};
    }
    return std::vector<unsigned char>(data, data + size);
}

}  // namespace zelta::db
