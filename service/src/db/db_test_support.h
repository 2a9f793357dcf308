/*
 * Test helpers for database code: they open an in-memory connection, run setup SQL, read the first
 * column of a query's first row as an integer, and provide a temporary directory for database
 * files. Failures become gtest failures that carry the error detail.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"

namespace zelta::db::testing {

inline std::unique_ptr<Connection> open_memory() {
    auto opened = Connection::open_in_memory();
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().detail);
    return std::move(opened).value();
}

inline void exec(Connection& connection, std::string_view sql) {
    auto done = connection.execute_script(sql);
    // ASSERT_TRUE only returns from this void helper; the calling test keeps running, so later
    // steps that depend on the script should check HasFatalFailure.
    ASSERT_TRUE(done.ok()) << done.error().detail;
}

inline std::int64_t count_rows(Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.ok()) << statement.error().detail;
    auto row = statement.value().step();
    // Only the first row is read, so the query is meant to give exactly one, such as a COUNT(*).
    EXPECT_TRUE(row.ok() && row.value()) << sql;
    return statement.value().column_int64(0);
}

// A directory under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelta-db-test-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer is passed and
        // the created path comes back from it.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace zelta::db::testing
