#pragma once

// Several stores on one database, for the contract tests that race writers the way the
// service's threads (or several instances) do: on SQLite one file, on PostgreSQL one fresh
// schema of the test cluster.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "db/pg_store.h"
#include "db/pg_test_support.h"
#include "db/sqlite_store.h"

namespace zelta::db {

// Stores on one database, as the threads of the service (or several
// instances) have them, and the files to remove when done.
struct SharedStores {
    std::vector<std::unique_ptr<Store>> stores{};
    std::vector<std::filesystem::path> files{};

    SharedStores() = default;
    SharedStores(SharedStores&&) = default;
    SharedStores& operator=(SharedStores&&) = default;
    ~SharedStores() {
        stores.clear();
        for (const auto& file : files) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
};

struct SharedDatabase {
    std::string name{};
    // Opens `count` stores on one fresh database, or fails.
    std::function<Result<SharedStores>(int count)> open{};
    std::function<std::optional<std::string>()> unavailable = [] {
        return std::optional<std::string>();
    };
};

inline void PrintTo(const SharedDatabase& database, std::ostream* out) { *out << database.name; }

// `file_prefix` names the SQLite files (in the temporary folder) after the
// suite that opens them.
inline std::vector<SharedDatabase> shared_databases(std::string file_prefix) {
    return {
        SharedDatabase{.name = "Sqlite",
                       .open = [file_prefix](int count) -> Result<SharedStores> {
                           static std::atomic<int> counter{0};
                           const auto path = std::filesystem::temp_directory_path() /
                                             (file_prefix + "-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(counter.fetch_add(1)) + ".db");
                           SharedStores shared;
                           for (const auto* suffix : {"", "-wal", "-shm"}) {
                               shared.files.push_back(path.string() + suffix);
                               std::filesystem::remove(shared.files.back());
                           }
                           for (int i = 0; i < count; ++i) {
                               ZELTA_TRY_ASSIGN(auto store, SqliteStore::open(path.string()));
                               shared.stores.push_back(std::move(store));
                           }
                           return shared;
                       }},
        SharedDatabase{.name = "Postgres",
                       .open = [](int count) -> Result<SharedStores> {
                           ZELTA_TRY_ASSIGN(const auto scoped,
                                            pgtest::fresh_test_schema(*pgtest::test_postgres()));
                           SharedStores shared;
                           for (int i = 0; i < count; ++i) {
                               ZELTA_TRY_ASSIGN(auto store, PgStore::open(scoped));
                               shared.stores.push_back(std::move(store));
                           }
                           return shared;
                       },
                       .unavailable = []() -> std::optional<std::string> {
                           if (pgtest::test_postgres()) {
                               return std::nullopt;
                           }
                           return pgtest::no_test_postgres();
                       }},
    };
}

}  // namespace zelta::db
