/*
 * Runs PgConnection against a live PostgreSQL server, with each test on a schema of its own, and
 * skips every test when no test server is configured. The fixture holds one connection. Tests that
 * need a second client open it with open() on the same schema. Some set a short lock_timeout on
 * that second client, so that waiting for the writer lock ends in an error instead of hanging. The
 * later tests go through PgStore and StorePool to check migration by several instances at once and
 * reconnection after the server ends its connections.
 */
#include "db/pg_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "db/migrations.h"
#include "db/pg_store.h"
#include "db/pg_test_support.h"
#include "db/schema.h"
#include "db/store_pool.h"

namespace zelta::db {
namespace {

// A connection on a schema of its own on the test server.
class PgConnectionTest : public ::testing::Test {
protected:
    // When pgtest::test_postgres() yields nothing, the test is skipped; otherwise conninfo_
    // becomes the connection string for a fresh schema, so tables one test creates are not seen by
    // another.
    void SetUp() override {
        const auto server = pgtest::test_postgres();
        if (!server) {
            GTEST_SKIP() << pgtest::no_test_postgres();
        }
        auto scoped = pgtest::fresh_test_schema(*server);
        ASSERT_TRUE(scoped.ok()) << scoped.error().detail;
        conninfo_ = scoped.value();
        connection_ = open();
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void; on failure it returns null, and callers ASSERT_TRUE on the pointer.
    std::unique_ptr<PgConnection> open() {
        auto opened = PgConnection::open(conninfo_);
        EXPECT_TRUE(opened.ok()) << opened.error().detail;
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    void exec(std::string_view sql) {
        const auto done = connection_->execute_script(sql);
        ASSERT_TRUE(done.ok()) << done.error().detail;
    }

    // The table name is concatenated rather than bound, since identifiers cannot be parameters; -1
    // on failure makes the caller's EXPECT_EQ fail too.
    std::int64_t count(std::string_view table) {
        const auto result = connection_->query("SELECT COUNT(*) FROM " + std::string(table));
        EXPECT_TRUE(result.ok()) << result.error().detail;
        return result.ok() ? result.value().row(0).int64(0) : -1;
    }

    std::string conninfo_;
    std::unique_ptr<PgConnection> connection_;
};

TEST_F(PgConnectionTest, ValuesRoundTripExactly) {
    // Quote, semicolon, comment marker, a literal "$1" and a backslash must all come back byte for
    // byte, which holds because values are bound, not written into the SQL.
    const std::string text = "O'Brien; DROP TABLE x; -- \"ünïcödé\" $1 \\";
    // NULs, 0xff and a backslash go in the binary format, so none of them needs escaping.
    const std::vector<unsigned char> bytes{0x00, 0xff, 0x5c, 0x78, 0x00, 0x27};
    const auto result = connection_->query(
        "SELECT $1::text, $2::bigint, $3::bigint, $4::bytea, $5::boolean, "
        "$6::boolean, $7::text, $8::bytea",
        text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
        bytes, true, false, std::optional<std::string>(), std::vector<unsigned char>{});
    ASSERT_TRUE(result.ok()) << result.error().detail;
    const auto row = result.value().row(0);
    EXPECT_EQ(row.text(0), text);
    EXPECT_EQ(row.int64(1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(row.int64(2), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(row.bytes(3), bytes);
    EXPECT_TRUE(row.boolean(4));
    EXPECT_FALSE(row.boolean(5));
    // An empty optional binds as NULL, while an empty byte vector binds as a zero-length bytea
    // that is not NULL.
    EXPECT_TRUE(row.is_null(6));
    EXPECT_EQ(row.optional_text(6), std::nullopt);
    EXPECT_FALSE(row.is_null(7));
    EXPECT_TRUE(row.bytes(7).empty());
}

TEST_F(PgConnectionTest, TextHoldingANulIsRefusedRatherThanCutShort) {
    exec("CREATE TABLE notes (body TEXT)");
    // The explicit length of 9 keeps the embedded NUL in the string; PgParams flags it, the query
    // fails as BadRequest, and no row is stored.
    const auto refused =
        connection_->query("INSERT INTO notes VALUES ($1)", std::string("kept\0lost", 9));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ErrorCode::BadRequest);
    EXPECT_EQ(count("notes"), 0);
}

TEST_F(PgConnectionTest, ACommitAfterAFailedStatementIsAnErrorAndKeepsNothing) {
    exec("CREATE TABLE notes (body TEXT PRIMARY KEY)");
    ASSERT_TRUE(connection_->begin(TxMode::Deferred).ok());
    ASSERT_TRUE(connection_->query("INSERT INTO notes VALUES ('one')").ok());
    // pg_error maps any SQLSTATE of class 23, such as this unique violation, to Conflict.
    const auto duplicate = connection_->query("INSERT INTO notes VALUES ('one')");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().code, ErrorCode::Conflict);
    // PostgreSQL would answer this COMMIT with ROLLBACK and no error.
    EXPECT_FALSE(connection_->commit().ok());
    EXPECT_FALSE(connection_->in_transaction());
    EXPECT_EQ(count("notes"), 0);
}

TEST_F(PgConnectionTest, WithWriterLockCommitsOnSuccessAndRollsBackOnFailure) {
    exec("CREATE TABLE notes (body TEXT PRIMARY KEY)");
    const auto kept = with_writer_lock(*connection_, [&]() -> Result<void> {
        ZELTA_TRY(connection_->query("INSERT INTO notes VALUES ('kept')"));
        return {};
    });
    ASSERT_TRUE(kept.ok()) << kept.error().detail;
    const auto dropped = with_writer_lock(*connection_, [&]() -> Result<void> {
        ZELTA_TRY(connection_->query("INSERT INTO notes VALUES ('dropped')"));
        return Error{.code = ErrorCode::Conflict, .message = "changed my mind"};
    });
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().message, "changed my mind");
    EXPECT_FALSE(connection_->in_transaction());
    EXPECT_EQ(count("notes"), 1);
}

TEST_F(PgConnectionTest, WritersOnOtherConnectionsWaitForTheWriterLock) {
    auto other = open();
    ASSERT_TRUE(other);
    // With a 100ms lock_timeout, other gives up on the writer lock instead of waiting for
    // connection_ to commit.
    ASSERT_TRUE(other->execute_script("SET lock_timeout = '100ms'").ok());
    // The lock is taken before the first statement runs, whichever way it was asked for.
    const struct {
        const char* name;
        TxMode mode;
        bool askAgain;
    } holders[] = {
        {"an immediate transaction", TxMode::Immediate, false},
        {"a deferred one that asks before its first statement", TxMode::Deferred, true},
    };
    for (const auto& holder : holders) {
        ASSERT_TRUE(connection_->begin(holder.mode).ok()) << holder.name;
        if (holder.askAgain) {
            ASSERT_TRUE(connection_->take_writer_lock().ok()) << holder.name;
        }
        // This first statement carries the pending BEGIN and lock to the server; until it runs,
        // nothing is held.
        ASSERT_TRUE(connection_->query("SELECT 1").ok()) << holder.name;
        // Readers are not held up.
        ASSERT_TRUE(other->begin(TxMode::Deferred).ok());
        EXPECT_TRUE(other->query("SELECT 1").ok()) << holder.name;
        other->rollback();
        ASSERT_TRUE(other->begin(TxMode::Immediate).ok());
        // The Immediate begin only queues the lock, so the wait and its timeout show up here, on
        // the first statement, as Unavailable.
        const auto blocked = other->query("SELECT 1");
        ASSERT_FALSE(blocked.ok()) << holder.name;
        EXPECT_EQ(blocked.error().code, ErrorCode::Unavailable) << holder.name;
        other->rollback();
        EXPECT_FALSE(other->in_transaction()) << holder.name;
        // Committing releases the lock, so other's next Immediate transaction gets through.
        ASSERT_TRUE(connection_->commit().ok()) << holder.name;
        ASSERT_TRUE(other->begin(TxMode::Immediate).ok());
        EXPECT_TRUE(other->query("SELECT 1").ok()) << holder.name;
        ASSERT_TRUE(other->commit().ok());
    }
}

TEST_F(PgConnectionTest, ABeginGoesWithTheFirstStatementAndAnswersAsIfSentAlone) {
    exec("CREATE TABLE notes (body TEXT PRIMARY KEY)");
    // The first statement's own answer comes back, also when it is prepared on the way.
    ASSERT_TRUE(connection_->begin(TxMode::Immediate).ok());
    EXPECT_TRUE(connection_->in_transaction());
    // The statement is prepared on its first use, yet its own two rows come back, not the answers
    // to BEGIN or the lock.
    const auto inserted =
        connection_->query("INSERT INTO notes VALUES ($1), ($2) RETURNING body", "a", "b");
    ASSERT_TRUE(inserted.ok()) << inserted.error().detail;
    EXPECT_EQ(inserted.value().rows(), 2);
    EXPECT_EQ(inserted.value().row(1).text(0), "b");
    // A script inside the transaction runs in it, and goes with it.
    exec("INSERT INTO notes VALUES ('scripted')");
    // Rollback drops both the queried insert and the scripted one, so the count is 0.
    connection_->rollback();
    EXPECT_EQ(count("notes"), 0);

    // A transaction that ran nothing commits nothing, and the connection goes on.
    ASSERT_TRUE(connection_->begin(TxMode::Serializable).ok());
    EXPECT_TRUE(connection_->commit().ok());
    EXPECT_FALSE(connection_->in_transaction());

    // A serializable transaction really is one.
    ASSERT_TRUE(connection_->begin(TxMode::Serializable).ok());
    // This checks that the BEGIN sent for TxMode::Serializable really set the isolation level.
    const auto isolation = connection_->query("SHOW transaction_isolation");
    ASSERT_TRUE(isolation.ok());
    EXPECT_EQ(isolation.value().row(0).text(0), "serializable");
    ASSERT_TRUE(connection_->commit().ok());
}

TEST_F(PgConnectionTest, AFailedFirstStatementEndsWithItsOwnErrorAndFreesTheLock) {
    exec("CREATE TABLE notes (body TEXT PRIMARY KEY)");
    exec("INSERT INTO notes VALUES ('one')");
    ASSERT_TRUE(connection_->begin(TxMode::Immediate).ok());
    const auto duplicate = connection_->query("INSERT INTO notes VALUES ('one')");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().code, ErrorCode::Conflict);
    // The duplicate aborted the transaction, so commit reports failure and still ends it.
    EXPECT_FALSE(connection_->commit().ok());
    EXPECT_FALSE(connection_->in_transaction());
    // The connection is usable, and the lock was let go.
    auto other = open();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute_script("SET lock_timeout = '100ms'").ok());
    // If the lock were still held, this would time out after 100ms.
    ASSERT_TRUE(other->begin(TxMode::Immediate).ok());
    EXPECT_TRUE(other->query("INSERT INTO notes VALUES ('two')").ok());
    ASSERT_TRUE(other->commit().ok());
    EXPECT_EQ(count("notes"), 2);

    // A connection the server ended fails its first statement as unavailable, and says so.
    const auto pid = connection_->query("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.ok());
    ASSERT_TRUE(other->query("SELECT pg_terminate_backend($1)", pid.value().row(0).int64(0)).ok());
    // begin still succeeds because its BEGIN is only pending; the lost connection shows up on the
    // first query.
    ASSERT_TRUE(connection_->begin(TxMode::Immediate).ok());
    const auto lost = connection_->query("SELECT 1");
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().code, ErrorCode::Unavailable);
    EXPECT_TRUE(connection_->broken());
    connection_->rollback();
    EXPECT_FALSE(connection_->in_transaction());
}

// Four threads each open a PgStore at the same time. Each open must succeed, and schema_version
// must end with as many rows as there are migrations, so none was applied twice.
TEST_F(PgConnectionTest, InstancesStartingAtOnceMigrateOnce) {
    constexpr int kInstances = 4;
    std::vector<std::thread> starting;
    std::atomic<int> migrated{0};
    for (int i = 0; i < kInstances; ++i) {
        starting.emplace_back([&] {
            if (PgStore::open(conninfo_).ok()) {
                ++migrated;
            }
        });
    }
    for (auto& thread : starting) {
        thread.join();
    }
    EXPECT_EQ(migrated.load(), kInstances);
    EXPECT_EQ(count("schema_version"), static_cast<std::int64_t>(postgres_migrations().size()));
    EXPECT_EQ(schema_version(*connection_).value(), static_cast<int>(postgres_migrations().size()));
}

TEST_F(PgConnectionTest, ALostConnectionFailsOnceAsUnavailableAndThePoolReconnects) {
    // Named, so that only this pool's connections are ended below: other tests share the server.
    const std::string name = "pool_test_" + std::to_string(::getpid());
    int opened = 0;
    // The factory counts its opens: two for the first leases, then one replacement after the
    // server ends both, so 3 in all.
    StorePool pool([&]() -> Result<std::unique_ptr<Store>> {
        ++opened;
        ZELTA_TRY_ASSIGN(auto store, PgStore::open(conninfo_ + " application_name=" + name));
        return std::unique_ptr<Store>(std::move(store));
    });
    {
        // Two connections idle in the pool.
        auto first = pool.acquire();
        auto second = pool.acquire();
        ASSERT_TRUE(first.ok() && second.ok());
    }
    // The two leases went back to the pool when their scope ended, leaving both idle.
    ASSERT_EQ(pool.idle_count(), 2u);
    // The server ends them, as a restart would.
    ASSERT_TRUE(connection_
                    ->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                            "WHERE application_name = $1",
                            name)
                    .ok());
    {
        auto lease = pool.acquire();
        ASSERT_TRUE(lease.ok());
        // The first use of a connection the server ended fails as Unavailable.
        const auto lost = lease.value()->ping();
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().code, ErrorCode::Unavailable);
    }
    // The broken connection and the idle one that led to the same dead server are gone.
    EXPECT_EQ(pool.idle_count(), 0u);
    auto lease = pool.acquire();
    ASSERT_TRUE(lease.ok());
    EXPECT_TRUE(lease.value()->ping().ok());
    // Three opens means neither dead connection was handed out again after the failure.
    EXPECT_EQ(opened, 3);
}

}  // namespace
}  // namespace zelta::db
