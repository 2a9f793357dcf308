/*
 * Opens the PostgreSQL Store. open() connects and migrates, then builds the store, whose
 * constructor hands its one connection to every repository. begin() starts a transaction on that
 * same connection and returns a guard. The guard rolls back when destroyed unless commit() ran
 * first, and after commit() it rolls back nothing.
 */
#include "db/pg_store.h"

#include "db/migrations.h"
#include "db/schema.h"

namespace zelta::db {

namespace {

class PgStoreTransaction final : public StoreTransaction {
public:
    explicit PgStoreTransaction(PgConnection& connection) : connection_(&connection) {}
    PgStoreTransaction(const PgStoreTransaction&) = delete;
    PgStoreTransaction& operator=(const PgStoreTransaction&) = delete;
    // Rolling back here means that any exit before commit, such as an early error return through
    // ZELTA_TRY, discards the transaction's work.
    ~PgStoreTransaction() override {
        if (connection_ != nullptr) {
            connection_->rollback();
        }
    }

    Result<void> commit() override {
        if (connection_ == nullptr) {
            return internal_error("commit of a transaction that is not open");
        }
        // Committed or not, the transaction is over: a failed COMMIT ends it on the server.
        return std::exchange(connection_, nullptr)->commit();
    }

private:
    PgConnection* connection_;
};

}  // namespace

PgStore::PgStore(std::unique_ptr<PgConnection> connection)
    : connection_(std::move(connection)),
      users_(*connection_),
      sessions_(*connection_),
      chats_(*connection_),
      messages_(*connection_),
      e2ee_(*connection_),
      calls_(*connection_) {}

Result<std::unique_ptr<PgStore>> PgStore::open(const std::string& conninfo) {
    ZELTA_TRY_ASSIGN(auto connection, PgConnection::open(conninfo));
    ZELTA_TRY(apply_migrations(*connection, postgres_migrations()));
    // Uses new rather than make_unique because the constructor is private.
    return std::unique_ptr<PgStore>(new PgStore(std::move(connection)));
}

Result<std::unique_ptr<StoreTransaction>> PgStore::begin(TxMode mode) {
    ZELTA_TRY(connection_->begin(mode));
    return std::unique_ptr<StoreTransaction>(std::make_unique<PgStoreTransaction>(*connection_));
}

}  // namespace zelta::db
