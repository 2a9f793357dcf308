/*
 * Builds an Error for a failed SQLite call. The detail reads "sqlite: <doing>: <text for rc>",
 * followed by the connection's own message when it has one. The result code alone chooses the code
 * and the user-facing message.
 */
#include "db/sqlite_error.h"

#include <sqlite3.h>

#include <string>

namespace zelta::db {

Error sqlite_error(sqlite3* db, int rc, std::string_view doing) {
    std::string detail = "sqlite: ";
    detail += doing;
    detail += ": ";
    detail += sqlite3_errstr(rc);
    // db may be null, and its message is added only while the connection still reports an error.
    if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) {
        detail += " (";
        detail += sqlite3_errmsg(db);
        detail += ")";
    }
    // Masking keeps the primary result code, so extended codes map with their base; for example, a
    // unique-constraint violation becomes Conflict.
    switch (rc & 0xff) {
        case SQLITE_CONSTRAINT:
            return Error{.code = ErrorCode::Conflict,
                         .message = "The change conflicts with an existing record",
                         .detail = std::move(detail)};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Error{.code = ErrorCode::Unavailable,
                         .message = "The service is busy, please try again",
                         .detail = std::move(detail)};
        default:
            return internal_error(std::move(detail));
    }
}

}  // namespace zelta::db
