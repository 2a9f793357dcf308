/*
 * Checks apply_migrations against fresh in-memory databases from open_memory and, last, against a
 * file opened twice. Each test builds its own database, applies lists of Migration values, then
 * inspects the outcome through schema_version, the schema_version table, sqlite_master and
 * in_transaction. Together the tests expect each migration to run once, numbering to run unbroken
 * from 1, each migration to be kept or undone on its own, and a bad list to be refused before
 * anything runs.
 */
#include "db/migrations.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/connection.h"
#include "db/db_test_support.h"
#include "db/schema.h"

namespace zelta::db {
namespace {

using testing::count_rows;
using testing::open_memory;

// Counts sqlite_master entries of any kind with that name; true only for exactly one.
bool table_exists(Connection& connection, std::string_view name) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = ?");
    EXPECT_TRUE(statement.ok());
    // A COUNT without GROUP BY yields one row, so the step must report one.
    EXPECT_TRUE(statement.value().bind(1, name).step().value());
    return statement.value().column_int64(0) == 1;
}

// Plain CREATE TABLE (no IF NOT EXISTS), so that running a migration twice would fail.
const Migration kFirst{1, "first", "CREATE TABLE a (x INTEGER); INSERT INTO a VALUES (1);"};
const Migration kSecond{2, "second", "CREATE TABLE b (y INTEGER);"};
// Shares number 2 with kSecond; its script creates b and then fails on a table that does not
// exist, so b shows whether the partial work was undone.
const Migration kBrokenSecond{2, "broken",
                              "CREATE TABLE b (y INTEGER); INSERT INTO missing VALUES (1);"};

TEST(MigrationsTest, FreshDatabaseGetsEveryMigrationOnce) {
    auto db = open_memory();
    const std::vector migrations{kFirst, kSecond};
    // The second run must change nothing: the plain CREATE TABLE in kFirst would fail if rerun,
    // and a would hold two rows.
    for (int run = 0; run < 2; ++run) {
        const auto version = apply_migrations(*db, migrations);
        ASSERT_TRUE(version.ok()) << "run " << run << ": " << version.error().detail;
        EXPECT_EQ(version.value(), 2);
    }
    EXPECT_TRUE(table_exists(*db, "a"));
    EXPECT_TRUE(table_exists(*db, "b"));
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM a"), 1);
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM schema_version"), 2);
}

TEST(MigrationsTest, NewMigrationsApplyOnTopOfRecordedOnes) {
    auto db = open_memory();
    ASSERT_EQ(apply_migrations(*db, std::vector{kFirst}).value(), 1);
    ASSERT_EQ(apply_migrations(*db, std::vector{kFirst, kSecond}).value(), 2);
    EXPECT_EQ(schema_version(*db).value(), 2);
}

// kFirst stays at version 1 while the failing migration's b is gone, so each migration is expected
// to be committed or undone separately.
TEST(MigrationsTest, FailingMigrationRollsBackToThePreviousVersion) {
    auto db = open_memory();
    const auto failed = apply_migrations(*db, std::vector{kFirst, kBrokenSecond});
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().detail.find("broken"), std::string::npos) << failed.error().detail;
    EXPECT_EQ(schema_version(*db).value(), 1);
    EXPECT_TRUE(table_exists(*db, "a"));
    EXPECT_FALSE(table_exists(*db, "b"));
    EXPECT_FALSE(db->in_transaction());

    // The mended migration then applies cleanly.
    EXPECT_EQ(apply_migrations(*db, std::vector{kFirst, kSecond}).value(), 2);
    EXPECT_TRUE(table_exists(*db, "b"));
}

// Versions before the refused call are 0, 0 and 2; in the gap case even kFirst, valid on its own,
// must not run.
TEST(MigrationsTest, RefusesWithoutChangingAnything) {
    const struct {
        const char* name;
        std::vector<Migration> applied;
        std::vector<Migration> then;
    } cases[] = {
        {"numbering with a gap", {}, {kFirst, Migration{3, "third", "CREATE TABLE c (z);"}}},
        {"numbering not from one", {}, {kSecond}},
        {"database newer than the service", {kFirst, kSecond}, {kFirst}},
    };
    for (const auto& c : cases) {
        auto db = open_memory();
        ASSERT_TRUE(apply_migrations(*db, c.applied).ok()) << c.name;
        const int before = schema_version(*db).value();
        EXPECT_FALSE(apply_migrations(*db, c.then).ok()) << c.name;
        EXPECT_EQ(schema_version(*db).value(), before) << c.name;
        EXPECT_FALSE(table_exists(*db, "c")) << c.name;
    }
}

TEST(MigrationsTest, ServiceSchemaAppliesToAFileAndSurvivesReopening) {
    testing::TempDir dir;
    const auto path = dir.file("service.db");
    // The latest version equals the count only because numbering must run from 1 without gaps.
    const int latest = static_cast<int>(service_migrations().size());
    for (int open = 0; open < 2; ++open) {
        auto connection = Connection::open(path);
        ASSERT_TRUE(connection.ok());
        const auto version = apply_migrations(*connection.value(), service_migrations());
        ASSERT_TRUE(version.ok()) << version.error().detail;
        EXPECT_EQ(version.value(), latest);
    }
}

}  // namespace
}  // namespace zelta::db
