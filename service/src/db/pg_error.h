#pragma once

#include <string_view>

#include "common/result.h"

namespace zelta::db {

// Turns a PostgreSQL error into an Error by its SQLSTATE: integrity violations (class 23) become
// Conflict; a lost or refused connection, a server shutting down, serialization failures,
// deadlocks and lock or statement timeouts become Unavailable, which is worth retrying;
// everything else is Internal. `sqlstate` is empty when the connection failed before the server
// answered. `text` is the server's or libpq's message, kept for the log only.
Error pg_error(std::string_view sqlstate, std::string_view text, std::string_view doing);

}  // namespace zelta::db
