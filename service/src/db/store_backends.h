#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "db/pg_test_support.h"
#include "db/sqlite_store.h"
#include "db/store.h"

namespace zelta::db {

// One storage backend as the repository contract tests see it: a name for the test's title and a
// way to get a fresh, empty, migrated Store.
struct StoreBackend {
    std::string name{};
    std::function<Result<std::unique_ptr<Store>>()> fresh{};
    // Why the backend cannot be tested in this run (no server to test on); nothing when it can.
    std::function<std::optional<std::string>()> unavailable = [] {
        return std::optional<std::string>();
    };
};

// Parameterised test names show the backend's name (it must be a valid identifier).
inline void PrintTo(const StoreBackend& backend, std::ostream* out) { *out << backend.name; }

// The contract suites run against every storage backend listed here.
inline std::vector<StoreBackend> store_backends() {
    return {
        StoreBackend{.name = "Sqlite",
                     .fresh = []() -> Result<std::unique_ptr<Store>> {
                         ZELTA_TRY_ASSIGN(auto store, SqliteStore::open_in_memory());
                         return std::unique_ptr<Store>(std::move(store));
                     }},
        StoreBackend{.name = "Postgres",
                     .fresh = []() -> Result<std::unique_ptr<Store>> {
                         ZELTA_TRY_ASSIGN(auto store,
                                          pgtest::open_test_pg_store(*pgtest::test_postgres()));
                         return std::unique_ptr<Store>(std::move(store));
                     },
                     .unavailable = []() -> std::optional<std::string> {
                         if (pgtest::test_postgres()) {
                             return std::nullopt;
                         }
                         return pgtest::no_test_postgres();
                     }},
    };
}

// A fixture holding a fresh Store of the backend under test.
class StoreContractTest : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override {
        if (const auto reason = GetParam().unavailable()) {
            GTEST_SKIP() << *reason;
        }
        auto opened = GetParam().fresh();
        ASSERT_TRUE(opened.ok()) << opened.error().detail;
        store_ = std::move(opened).value();
    }

    Store& store() { return *store_; }

    std::unique_ptr<Store> store_;
};

// Whole milliseconds after a fixed instant: the precision every backend keeps.
inline TimePoint contract_time(std::int64_t ms) { return from_unix_ms(1'700'000'000'000 + ms); }

}  // namespace zelta::db
