/*
 * Brings a SQLite or PostgreSQL schema up to the newest of a list of numbered migrations. The
 * runner first checks the numbering. Then, in a locked transaction, it checks that the database is
 * not ahead of the list. After that it applies each missing migration in its own locked
 * transaction, which also writes that migration's schema_version row. SqliteTarget and PgTarget
 * adapt a connection to the runner. LockedStep rolls a step back when it is left without commit.
 */
#include "db/migrations.h"

#include <optional>
#include <string>

#include "common/clock.h"
#include "db/connection.h"
#include "db/pg_connection.h"

namespace zelta::db {

namespace {

// IF NOT EXISTS lets schema_version run this before every read, so a new database answers 0
// instead of failing.
constexpr std::string_view kCreateVersionTable = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
    version       INTEGER PRIMARY KEY,
    name          TEXT    NOT NULL,
    applied_at_ms BIGINT  NOT NULL
))sql";

// Held by migration runners of every service instance, one at a time (PostgreSQL).
constexpr std::int64_t kMigrationLockKey = 0x7a656c7461'0002;

// A locked transaction of the target, rolled back when left without commit().
class LockedStep {
public:
    // A guard is only made once the locked transaction has begun, so the destructor never rolls
    // back a transaction that was never opened.
    static Result<LockedStep> begin(MigrationTarget& target) {
        ZELTA_TRY(target.begin_locked());
        return LockedStep(target);
    }
    // The moved-from guard's pointer is cleared, so only one guard can roll back. The move lets
    // begin return the guard inside a Result.
    LockedStep(LockedStep&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
    LockedStep& operator=(LockedStep&&) = delete;
    ~LockedStep() {
        if (target_ != nullptr) {
            target_->rollback();
        }
    }
    // The pointer is cleared before committing, so a failed commit is not followed by a rollback
    // from the destructor.
    Result<void> commit() { return std::exchange(target_, nullptr)->commit(); }

private:
    explicit LockedStep(MigrationTarget& target) : target_(&target) {}
    MigrationTarget* target_;
};

class SqliteTarget final : public MigrationTarget {
public:
    explicit SqliteTarget(Connection& connection) : connection_(connection) {}

    Result<void> begin_locked() override {
        // An immediate transaction takes SQLite's write lock at the start, which is what makes
        // this step locked.
        ZELTA_TRY_ASSIGN(auto tx, connection_.begin_immediate());
        tx_.emplace(std::move(tx));
        return {};
    }
    Result<void> commit() override {
        auto committed = tx_->commit();
        // The transaction object is dropped whatever commit answered, so the next begin_locked
        // starts without one.
        tx_.reset();
        return committed;
    }
    void rollback() override { tx_.reset(); }
    Result<int> recorded_version() override { return schema_version(connection_); }
    Result<void> run_script(std::string_view sql) override {
        return connection_.execute_script(sql);
    }
    Result<void> record(const Migration& migration, std::int64_t appliedAtMs) override {
        ZELTA_TRY_ASSIGN(auto statement,
                         connection_.prepare("INSERT INTO schema_version (version, name, "
                                             "applied_at_ms) VALUES (?, ?, ?)"));
        return statement.bind_all(migration.version, migration.name, appliedAtMs).run();
    }

private:
    Connection& connection_;
    std::optional<Transaction> tx_;
};

class PgTarget final : public MigrationTarget {
public:
    explicit PgTarget(PgConnection& connection) : connection_(connection) {}

    Result<void> begin_locked() override {
        ZELTA_TRY(connection_.begin(TxMode::Deferred));
        // pg_advisory_xact_lock waits while another session holds the key and frees it at commit
        // or rollback, so runners take their steps one at a time.
        if (auto locked = connection_.query("SELECT pg_advisory_xact_lock($1)", kMigrationLockKey);
            !locked) {
            // The transaction has begun but no LockedStep will exist to end it, so it is rolled
            // back here.
            connection_.rollback();
            return locked.error();
        }
        return {};
    }
    Result<void> commit() override { return connection_.commit(); }
    void rollback() override { connection_.rollback(); }
    Result<int> recorded_version() override { return schema_version(connection_); }
    Result<void> run_script(std::string_view sql) override {
        return connection_.execute_script(sql);
    }
    Result<void> record(const Migration& migration, std::int64_t appliedAtMs) override {
        ZELTA_TRY(connection_.query(
            "INSERT INTO schema_version (version, name, applied_at_ms) VALUES ($1, $2, $3)",
            migration.version, migration.name, appliedAtMs));
        return {};
    }

private:
    PgConnection& connection_;
};

}  // namespace

Result<int> schema_version(Connection& connection) {
    ZELTA_TRY(connection.execute_script(kCreateVersionTable));
    ZELTA_TRY_ASSIGN(auto statement,
                     connection.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    ZELTA_TRY_ASSIGN(const bool row, statement.step());
    if (!row) {
        return internal_error("schema_version answered no row");
    }
    return static_cast<int>(statement.column_int64(0));
}

Result<int> schema_version(PgConnection& connection) {
    ZELTA_TRY(connection.execute_script(kCreateVersionTable));
    ZELTA_TRY_ASSIGN(const auto result,
                     connection.query("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    // An aggregate without GROUP BY yields exactly one row, so any other count is an internal
    // error.
    if (result.rows() != 1) {
        return internal_error("schema_version answered no row");
    }
    return static_cast<int>(result.row(0).int64(0));
}

Result<int> apply_migrations(MigrationTarget& target, std::span<const Migration> migrations) {
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        // Example: versions {1, 2, 4} fail at index 2 with "numbered 4, expected 3", before the
        // database is touched.
        if (migrations[i].version != static_cast<int>(i) + 1) {
            return internal_error("migration " + std::string(migrations[i].name) + " is numbered " +
                                  std::to_string(migrations[i].version) + ", expected " +
                                  std::to_string(i + 1));
        }
    }
    const int latest = static_cast<int>(migrations.size());
    {
        // This first step only reads. A recorded version of 5 with 3 migrations given stops here,
        // and the guard rolls back.
        ZELTA_TRY_ASSIGN(auto step, LockedStep::begin(target));
        ZELTA_TRY_ASSIGN(const int recorded, target.recorded_version());
        if (recorded > latest) {
            return internal_error("the database schema is at version " + std::to_string(recorded) +
                                  ", newer than this service knows (" + std::to_string(latest) +
                                  ")");
        }
        ZELTA_TRY(step.commit());
    }
    // Each migration has its own transaction. A failure keeps the earlier migrations, and on the
    // early return the guard rolls back only the failing one.
    for (const Migration& migration : migrations) {
        ZELTA_TRY_ASSIGN(auto step, LockedStep::begin(target));
        // Read again under the lock: another process may have migrated meanwhile.
        ZELTA_TRY_ASSIGN(const int current, target.recorded_version());
        if (current >= migration.version) {
            continue;
        }
        if (auto applied = target.run_script(migration.sql); !applied) {
            Error error = applied.error();
            error.detail = "migration " + std::to_string(migration.version) + " (" +
                           std::string(migration.name) + "): " + error.detail;
            return error;
        }
        ZELTA_TRY(target.record(migration, to_unix_ms(std::chrono::system_clock::now())));
        ZELTA_TRY(step.commit());
    }
    // Every migration has either been applied or was already recorded, so the schema is at the
    // list's length.
    return latest;
}

Result<int> apply_migrations(Connection& connection, std::span<const Migration> migrations) {
    SqliteTarget target(connection);
    return apply_migrations(target, migrations);
}

Result<int> apply_migrations(PgConnection& connection, std::span<const Migration> migrations) {
    PgTarget target(connection);
    return apply_migrations(target, migrations);
}

}  // namespace zelta::db
