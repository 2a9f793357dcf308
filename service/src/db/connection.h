#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "db/statement.h"
#include "db/transaction.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zelta::db {

struct ConnectionOptions {
    // How long a statement waits for another connection's lock before failing with Unavailable.
    std::chrono::milliseconds busyTimeout{5000};
};

// One SQLite connection: opened with foreign keys on, WAL journaling (for files) and a busy
// timeout; owns the cache of its prepared statements. Used by one thread at a time; give each
// thread its own Connection to the same file.
class Connection {
public:
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open(const std::string& path,
                                                                  ConnectionOptions options = {});
    // A private database that lives as long as the Connection; for tests.
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open_in_memory();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The statement for this constant SQL text, prepared on first use and cached after. When the
    // cached one is still in use (a nested query with the same text), a fresh uncached one is
    // prepared so the two do not disturb each other.
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);

    // Runs constant SQL text that may hold several statements and binds nothing (schema scripts).
    [[nodiscard]] Result<void> execute_script(std::string_view sql);

    [[nodiscard]] Result<Transaction> begin(TxMode mode = TxMode::Deferred) {
        return Transaction::begin(*this, mode);
    }
    [[nodiscard]] Result<Transaction> begin_immediate() {
        return Transaction::begin(*this, TxMode::Immediate);
    }

    bool in_transaction() const;
    sqlite3* handle() const { return db_.get(); }

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStmt {
        void operator()(sqlite3_stmt* stmt) const;
    };
    struct CachedStatement {
        std::unique_ptr<sqlite3_stmt, FinalizeStmt> stmt;
        bool inUse = false;
    };

    explicit Connection(sqlite3* db) : db_(db) {}

    // Declared first so it is closed after every cached statement is finalised.
    const std::unique_ptr<sqlite3, CloseDb> db_;
    // std::map keeps each entry at a stable address, which the leases' in-use flags rely on.
    std::map<std::string, CachedStatement, std::less<>> cache_;
};

}  // namespace zelta::db
