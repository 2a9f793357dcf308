#include "db/connection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "db/db_test_support.h"

namespace zelta::db {
namespace {

using testing::count_rows;
using testing::exec;
using testing::open_memory;

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = open_memory();
        exec(*db_, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT, n INTEGER, data BLOB)");
    }

    std::int64_t insert_note(std::string_view body) {
        auto statement = db_->prepare("INSERT INTO notes (body) VALUES (?) RETURNING id");
        EXPECT_TRUE(statement.ok());
        auto row = statement.value().bind(1, body).step();
        EXPECT_TRUE(row.ok() && row.value());
        return statement.value().column_int64(0);
    }

    std::optional<std::string> body_of(std::int64_t id) {
        auto statement = db_->prepare("SELECT body FROM notes WHERE id = ?");
        EXPECT_TRUE(statement.ok());
        auto row = statement.value().bind(1, id).step();
        EXPECT_TRUE(row.ok() && row.value());
        return statement.value().column_optional_text(0);
    }

    std::unique_ptr<Connection> db_;
};

TEST_F(StatementTest, BoundTextIsStoredVerbatim) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"quote and statement terminator", "Robert'); DROP TABLE notes;--"},
        {"double quotes and keywords", "\"x\" OR 1=1; DELETE FROM notes WHERE 1"},
        {"like wildcards and backslash", "100% _match_ \\n"},
        {"embedded NUL byte", std::string("before\0after", 12)},
        {"non-ASCII", "Привет, 世界 🙂"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const auto id = insert_note(c.text);
        EXPECT_EQ(body_of(id), c.text) << c.name;
    }
    EXPECT_EQ(count_rows(*db_, "SELECT COUNT(*) FROM notes"), std::size(cases));
}

TEST_F(StatementTest, TypedValuesRoundTrip) {
    const std::vector<unsigned char> blob{0, 1, 0, 255};
    auto insert = db_->prepare("INSERT INTO notes (id, body, n, data) VALUES (?, ?, ?, ?)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert.value()
                    .bind_all(1, std::optional<std::string>(),
                              std::numeric_limits<std::int64_t>::min(),
                              std::span<const unsigned char>(blob))
                    .run()
                    .ok());

    auto select = db_->prepare("SELECT body, n, data FROM notes WHERE id = 1");
    ASSERT_TRUE(select.ok());
    auto& row = select.value();
    ASSERT_TRUE(row.step().value());
    EXPECT_TRUE(row.column_is_null(0));
    EXPECT_EQ(row.column_optional_text(0), std::nullopt);
    EXPECT_EQ(row.column_int64(1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(row.column_blob(2), blob);
    EXPECT_FALSE(row.step().value());
}

// The cached statement is busy while the outer loop reads; the inner query of the same text
// must not reset it under the loop.
TEST_F(StatementTest, NestedUseOfTheSameTextKeepsBothCursors) {
    for (const auto* body : {"a", "b", "c"}) {
        insert_note(body);
    }
    constexpr std::string_view kSelect = "SELECT id, body FROM notes WHERE id >= ? ORDER BY id";
    auto outer = db_->prepare(kSelect);
    ASSERT_TRUE(outer.ok());
    outer.value().bind(1, 1);
    std::vector<std::string> seen;
    while (outer.value().step().value()) {
        auto inner = db_->prepare(kSelect);
        ASSERT_TRUE(inner.ok());
        ASSERT_TRUE(inner.value().bind(1, 3).step().value());
        seen.push_back(outer.value().column_text(1) + inner.value().column_text(1));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ac", "bc", "cc"}));

    // Once released, the cached statement is handed out again with its bindings cleared.
    auto again = db_->prepare(kSelect);
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again.value().step().ok());
}

TEST_F(StatementTest, FailuresComeBackAsErrors) {
    const struct {
        const char* name;
        std::function<Result<void>()> run;
        ErrorCode code;
    } cases[] = {
        {"bind index out of range",
         [&]() -> Result<void> {
             ZELTA_TRY_ASSIGN(auto s, db_->prepare("SELECT ?"));
             return s.bind(2, 1).run();
         },
         ErrorCode::Internal},
        {"two statements in one prepare",
         [&]() -> Result<void> {
             ZELTA_TRY_ASSIGN(auto s, db_->prepare("SELECT 1; SELECT 2"));
             return s.run();
         },
         ErrorCode::Internal},
        {"syntax error", [&]() -> Result<void> { return db_->prepare("SELEC 1").error(); },
         ErrorCode::Internal},
        {"unique constraint",
         [&]() -> Result<void> {
             ZELTA_TRY_ASSIGN(auto s, db_->prepare("INSERT INTO notes (id) VALUES (?)"));
             ZELTA_TRY(s.bind(1, 7).run());
             return s.run();
         },
         ErrorCode::Conflict},
    };
    for (const auto& c : cases) {
        const auto result = c.run();
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().detail;
        EXPECT_FALSE(result.error().detail.empty()) << c.name;
    }
}

class TransactionTest : public StatementTest {
protected:
    std::int64_t notes() { return count_rows(*db_, "SELECT COUNT(*) FROM notes"); }
};

TEST_F(TransactionTest, LeavingScopeWithoutCommitRollsBack) {
    for (const auto mode : {TxMode::Deferred, TxMode::Immediate}) {
        {
            auto tx = db_->begin(mode);
            ASSERT_TRUE(tx.ok());
            insert_note("lost");
            EXPECT_EQ(notes(), 1);
        }
        EXPECT_EQ(notes(), 0);
        EXPECT_FALSE(db_->in_transaction());
    }
}

TEST_F(TransactionTest, CommitKeepsTheChangesAndEndsTheTransaction) {
    {
        auto tx = db_->begin_immediate();
        ASSERT_TRUE(tx.ok());
        insert_note("kept");
        ASSERT_TRUE(tx.value().commit().ok());
        EXPECT_FALSE(tx.value().active());
        EXPECT_FALSE(tx.value().commit().ok());
    }
    EXPECT_EQ(notes(), 1);
}

TEST_F(TransactionTest, MovedGuardRollsBackOnce) {
    {
        auto tx = db_->begin();
        ASSERT_TRUE(tx.ok());
        Transaction moved = std::move(tx).value();
        insert_note("lost");
    }
    EXPECT_EQ(notes(), 0);
}

TEST_F(TransactionTest, SecondBeginOnTheSameConnectionIsRefused) {
    auto first = db_->begin();
    ASSERT_TRUE(first.ok());
    auto second = db_->begin();
    ASSERT_FALSE(second.ok());
    EXPECT_TRUE(db_->in_transaction());
}

TEST(ConnectionFileTest, OpensWithWalForeignKeysAndImmediateLocking) {
    testing::TempDir dir;
    const auto path = dir.file("store.db");
    auto first = Connection::open(path);
    ASSERT_TRUE(first.ok()) << first.error().detail;
    auto& a = *first.value();
    exec(a,
         "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
         "CREATE TABLE children (parent_id INTEGER REFERENCES parents (id))");

    auto mode = a.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.ok() && mode.value().step().value());
    EXPECT_EQ(mode.value().column_text(0), "wal");

    auto orphan = a.prepare("INSERT INTO children (parent_id) VALUES (42)");
    ASSERT_TRUE(orphan.ok());
    const auto inserted = orphan.value().run();
    ASSERT_FALSE(inserted.ok());
    EXPECT_EQ(inserted.error().code, ErrorCode::Conflict);

    // IMMEDIATE takes the write lock at BEGIN, so a second writer is turned away at once.
    auto second = Connection::open(path, {.busyTimeout = std::chrono::milliseconds(0)});
    ASSERT_TRUE(second.ok());
    auto& b = *second.value();
    auto writer = a.begin_immediate();
    ASSERT_TRUE(writer.ok());
    auto blocked = b.begin_immediate();
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code, ErrorCode::Unavailable);
    // A reader is not blocked by the writer under WAL.
    auto reader = b.begin();
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(count_rows(b, "SELECT COUNT(*) FROM parents"), 0);
}

}  // namespace
}  // namespace zelta::db
