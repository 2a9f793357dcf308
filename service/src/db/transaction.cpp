#include "db/transaction.h"

#include "db/connection.h"

namespace zelta::db {

Result<Transaction> Transaction::begin(Connection& connection, TxMode mode) {
    if (connection.in_transaction()) {
        return internal_error("a transaction is already open on this connection");
    }
    ZELTA_TRY_ASSIGN(auto statement,
                     connection.prepare(mode == TxMode::Deferred ? "BEGIN" : "BEGIN IMMEDIATE"));
    ZELTA_TRY(statement.run());
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
}

Transaction::~Transaction() {
    // SQLite may already have rolled back by itself after some errors (a full disk, for
    // example); only an open transaction is rolled back here.
    if (connection_ == nullptr || !connection_->in_transaction()) {
        return;
    }
    if (auto statement = connection_->prepare("ROLLBACK")) {
        // Nothing more can be done about a failed rollback in a destructor; SQLite rolls back
        // an open transaction when the connection closes.
        (void)statement.value().run();
    }
}

Result<void> Transaction::commit() {
    if (connection_ == nullptr) {
        return internal_error("commit of a transaction that is not open");
    }
    ZELTA_TRY_ASSIGN(auto statement, connection_->prepare("COMMIT"));
    ZELTA_TRY(statement.run());
    connection_ = nullptr;
    return {};
}

}  // namespace zelta::db
