/*
 * Builds the SQLite Store. open and open_in_memory each open a connection, migrate applies the
 * service migrations to it, and only then is the store constructed. A store therefore exists only
 * on a migrated schema. Every repository shares the one connection the store owns, and begin wraps
 * that connection's transactions.
 */
#include "db/sqlite_store.h"

#include "db/migrations.h"
#include "db/schema.h"

namespace zelta::db {

namespace {

// Exposes the connection's Transaction through the StoreTransaction interface, which offers only
// commit().
class SqliteStoreTransaction final : public StoreTransaction {
public:
    explicit SqliteStoreTransaction(Transaction tx) : tx_(std::move(tx)) {}
    Result<void> commit() override { return tx_.commit(); }

private:
    Transaction tx_;
};

}  // namespace

SqliteStore::SqliteStore(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)),
      users_(*connection_),
      sessions_(*connection_),
      chats_(*connection_),
      messages_(*connection_),
      e2ee_(*connection_),
      calls_(*connection_) {}

// Because it takes the open Result, both openers share this path. A failure to open or to migrate
// is returned as the error, and no store is built.
Result<std::unique_ptr<SqliteStore>> SqliteStore::migrate(
    Result<std::unique_ptr<Connection>> opened) {
    ZELTA_TRY_ASSIGN(auto connection, std::move(opened));
    ZELTA_TRY(apply_migrations(*connection, service_migrations()));
    return std::unique_ptr<SqliteStore>(new SqliteStore(std::move(connection)));
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::string& path) {
    return migrate(Connection::open(path));
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::open_in_memory() {
    return migrate(Connection::open_in_memory());
}

Result<std::unique_ptr<StoreTransaction>> SqliteStore::begin(TxMode mode) {
    ZELTA_TRY_ASSIGN(auto tx, connection_->begin(mode));
    return std::unique_ptr<StoreTransaction>(
        std::make_unique<SqliteStoreTransaction>(std::move(tx)));
}

// Succeeds only if a trivial query can be prepared and stepped on the connection.
Result<void> SqliteStore::ping() {
    ZELTA_TRY_ASSIGN(auto statement, connection_->prepare("SELECT 1"));
    return statement.run();
}

}  // namespace zelta::db
