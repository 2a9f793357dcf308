#pragma once

// For tests: a private schema on the test run's PostgreSQL server, named by ZELTA_TEST_POSTGRES
// (a libpq key=value connection string, set by ./zelta test for the throwaway cluster it starts).

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "db/pg_connection.h"
#include "db/pg_store.h"

namespace zelta::db::pgtest {

constexpr const char* kTestPostgresVariable = "ZELTA_TEST_POSTGRES";

// The connection string of the test server; nothing when the tests run without one.
inline std::optional<std::string> test_postgres() {
    const char* conninfo = std::getenv(kTestPostgresVariable);
    if (conninfo == nullptr || *conninfo == '\0') {
        return std::nullopt;
    }
    return std::string(conninfo);
}

// Why PostgreSQL tests are skipped here.
inline std::string no_test_postgres() {
    return std::string("no PostgreSQL server for tests: ") + kTestPostgresVariable +
           " is not set (./zelta test sets it)";
}

// A schema of its own on the test server, empty, and the connection string whose connections
// use it. Schemas are named by process and counter, so parallel test processes never share one.
inline Result<std::string> fresh_test_schema(const std::string& conninfo) {
    static std::atomic<int> counter{0};
    const std::string schema =
        "t" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
    ZELTA_TRY_ASSIGN(auto admin, PgConnection::open(conninfo));
    ZELTA_TRY(admin->execute_script("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " +
                                    schema));
    return conninfo + " options='-c search_path=" + schema + "'";
}

// A fresh, migrated PgStore in a schema of its own.
inline Result<std::unique_ptr<PgStore>> open_test_pg_store(const std::string& conninfo) {
    ZELTA_TRY_ASSIGN(const auto scoped, fresh_test_schema(conninfo));
    return PgStore::open(scoped);
}

}  // namespace zelta::db::pgtest
