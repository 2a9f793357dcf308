#include "db/connection.h"

#include <sqlite3.h>

#include <string>

#include "db/sqlite_error.h"

namespace zelta::db {

namespace {

// True when `rest`, the text after the first statement, holds nothing but blanks and semicolons.
bool only_blanks(std::string_view rest) {
    return rest.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

Result<std::int64_t> read_pragma(Connection& connection, std::string_view sql) {
    ZELTA_TRY_ASSIGN(auto statement, connection.prepare(sql));
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return internal_error(std::string("no answer to ") + std::string(sql));
    }
    return statement.column_int64(0);
}

Result<std::unique_ptr<Connection>> configure(std::unique_ptr<Connection> connection, bool inMemory,
                                              ConnectionOptions options) {
    sqlite3* db = connection->handle();
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    ZELTA_TRY(connection->execute_script("PRAGMA foreign_keys = ON"));
    ZELTA_TRY_ASSIGN(const auto foreignKeys, read_pragma(*connection, "PRAGMA foreign_keys"));
    if (foreignKeys != 1) {
        return internal_error("this SQLite build cannot enforce foreign keys");
    }
    if (!inMemory) {
        ZELTA_TRY_ASSIGN(auto journal, connection->prepare("PRAGMA journal_mode = WAL"));
        ZELTA_TRY_ASSIGN(const bool row, journal.step());
        if (!row || journal.column_text(0) != "wal") {
            return internal_error("the database could not switch to WAL journaling");
        }
        // With WAL, NORMAL is durable against application crashes and much faster than FULL.
        ZELTA_TRY(connection->execute_script("PRAGMA synchronous = NORMAL"));
    }
    return connection;
}

}  // namespace

void Connection::CloseDb::operator()(sqlite3* db) const { sqlite3_close(db); }

void Connection::FinalizeStmt::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path,
                                                     ConnectionOptions options) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite hands back a handle even when opening fails; the Connection closes it either way.
    std::unique_ptr<Connection> connection(new Connection(db));
    if (rc != SQLITE_OK) {
        return sqlite_error(db, rc, "open " + path);
    }
    return configure(std::move(connection), path == ":memory:", options);
}

Result<std::unique_ptr<Connection>> Connection::open_in_memory() { return open(":memory:"); }

Connection::~Connection() = default;

Result<Statement> Connection::prepare(std::string_view sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end() && !found->second.inUse) {
        found->second.inUse = true;
        return Statement(found->second.stmt.get(), &found->second.inUse);
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const unsigned flags = found == cache_.end() ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc =
        sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> stmt(raw);
    if (rc != SQLITE_OK) {
        return sqlite_error(db_.get(), rc, "prepare " + std::string(sql));
    }
    const auto consumed = static_cast<std::size_t>(tail - sql.data());
    if (stmt == nullptr || !only_blanks(sql.substr(consumed))) {
        return internal_error("prepare takes exactly one statement: " + std::string(sql));
    }
    if (found != cache_.end()) {
        // The cached one is busy (a nested use of the same text): this one is used once.
        return Statement(stmt.release(), nullptr);
    }
    auto [entry, inserted] =
        cache_.emplace(std::string(sql), CachedStatement{std::move(stmt), true});
    return Statement(entry->second.stmt.get(), &entry->second.inUse);
}

Result<void> Connection::execute_script(std::string_view sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        Error error = sqlite_error(db_.get(), rc, "script");
        if (message != nullptr) {
            error.detail += ": ";
            error.detail += message;
        }
        sqlite3_free(message);
        return error;
    }
    return {};
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

}  // namespace zelta::db
