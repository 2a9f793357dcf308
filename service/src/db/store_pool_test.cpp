/*
 * Checks StorePool against in-memory SQLite stores: a returned store is lent again before any new
 * connection is opened, a second concurrent borrower causes exactly one more open, and a failing
 * opener's error reaches the caller while nothing is added to the idle list.
 */
#include "db/store_pool.h"

#include <gtest/gtest.h>

#include "db/sqlite_store.h"

namespace zelta::db {
namespace {

TEST(StorePoolTest, ReusesReturnedStoresAndOpensOnlyForConcurrentBorrowers) {
    int opened = 0;
    StorePool pool([&opened]() -> Result<std::unique_ptr<Store>> {
        ++opened;
        ZELTA_TRY_ASSIGN(auto store, SqliteStore::open_in_memory());
        return std::unique_ptr<Store>(std::move(store));
    });
    Store* first = nullptr;
    {
        auto lease = pool.acquire();
        ASSERT_TRUE(lease.ok());
        first = &*lease.value();
    }
    EXPECT_EQ(pool.idle_count(), 1u);
    {
        auto again = pool.acquire();
        ASSERT_TRUE(again.ok());
        // The one idle store goes to this first borrower; with it still held, the next borrow
        // finds none idle and must open a second.
        EXPECT_EQ(&*again.value(), first);
        auto second = pool.acquire();
        ASSERT_TRUE(second.ok());
        EXPECT_NE(&*second.value(), first);
        EXPECT_EQ(pool.idle_count(), 0u);
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(pool.idle_count(), 2u);
}

TEST(StorePoolTest, AFailedOpenIsReportedAndNothingIsPooled) {
    StorePool pool([]() -> Result<std::unique_ptr<Store>> {
        return Error{.code = ErrorCode::Unavailable, .message = "Storage is unavailable"};
    });
    const auto lease = pool.acquire();
    ASSERT_FALSE(lease.ok());
    EXPECT_EQ(lease.error().message, "Storage is unavailable");
    EXPECT_EQ(pool.idle_count(), 0u);
}

}  // namespace
}  // namespace zelta::db
