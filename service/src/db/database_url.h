#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace zelta::db {

// Where the service keeps its data, as --database names it: "sqlite:PATH" or a PostgreSQL URL
// ("postgresql://…" or "postgres://…", as libpq reads them).
struct DatabaseUrl {
    enum class Backend { Sqlite, Postgres };

    Backend backend = Backend::Sqlite;
    // SQLite: the database file's path. PostgreSQL: the URL as given, for libpq.
    std::string target{};
    // For logs and the status page: the URL without its password.
    std::string shown{};
};

// Checks `text` without connecting or creating anything; a BadRequest error says what is wrong.
[[nodiscard]] Result<DatabaseUrl> parse_database_url(std::string_view text);

}  // namespace zelta::db
