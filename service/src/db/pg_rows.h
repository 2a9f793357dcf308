#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "db/pg_connection.h"

// Reading PostgreSQL results into records, for the repositories.
namespace zelta::db {

// PostgreSQL text cannot hold a NUL character, and the connection refuses to send one rather than
// have the value cut short. No stored id, handle, key or emoji holds one, so a key holding one
// names nothing, as on SQLite: lookups answer "none" without asking the server.
template <typename... Keys>
bool names_nothing(const Keys&... keys) {
    return (... || (std::string_view(keys).find('\0') != std::string_view::npos));
}

// Every row of `result`, each turned into a record by `read(const PgRow&)`.
template <typename Read>
auto read_all(const PgResult& result, Read read) -> std::vector<decltype(read(result.row(0)))> {
    std::vector<decltype(read(result.row(0)))> records;
    records.reserve(static_cast<std::size_t>(result.rows()));
    for (int i = 0; i < result.rows(); ++i) {
        records.push_back(read(result.row(i)));
    }
    return records;
}

// The first row's record, or nothing when there is no row.
template <typename Read>
auto read_first(const PgResult& result, Read read) -> std::optional<decltype(read(result.row(0)))> {
    if (result.rows() == 0) {
        return std::nullopt;
    }
    return read(result.row(0));
}

}  // namespace zelta::db
