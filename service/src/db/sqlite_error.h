#pragma once

#include <string_view>

#include "common/result.h"

struct sqlite3;

namespace zelta::db {

// Turns a failed SQLite call into an Error: constraint violations become Conflict, a busy or
// locked database Unavailable, everything else Internal. `doing` names the operation for logs.
Error sqlite_error(sqlite3* db, int rc, std::string_view doing);

}  // namespace zelta::db
