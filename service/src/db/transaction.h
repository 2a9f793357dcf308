#pragma once

#include "common/result.h"

namespace zelta::db {

class Connection;

enum class TxMode {
    Deferred,   // BEGIN: takes locks as statements need them; for reads
    Immediate,  // BEGIN IMMEDIATE: takes the write lock at once; for read-modify-write
    // For work that must see one consistent state and fail rather than interleave with another
    // writer (money moving between accounts): SERIALIZABLE where the backend has several writers,
    // IMMEDIATE on SQLite, whose single writer already gives it. A conflict fails the commit or a
    // statement with ErrorCode::Unavailable; the caller runs the whole transaction again.
    Serializable,
};

// A transaction on one Connection, begun by Transaction::begin and rolled back on destruction
// unless commit() succeeded. Only one may be open per Connection (SQLite does not nest BEGIN).
// Must not outlive its Connection. Not thread-safe.
class [[nodiscard]] Transaction {
public:
    [[nodiscard]] static Result<Transaction> begin(Connection& connection, TxMode mode);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Commits; after a failure the transaction is still open and rolls back on destruction.
    [[nodiscard]] Result<void> commit();
    bool active() const { return connection_ != nullptr; }

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}

    Connection* connection_;  // null once committed or moved from
};

}  // namespace zelta::db
