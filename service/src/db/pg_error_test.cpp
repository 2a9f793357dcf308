/*
 * Checks how pg_error sorts SQLSTATE codes over a table of cases. Class 23 codes become Conflict.
 * Busy codes and unreachable codes both become Unavailable, each with its own message. Every other
 * code becomes Internal. Each case also checks that the server's text reaches only the log detail,
 * without its trailing newline, and never the message meant for the user.
 */
#include "db/pg_error.h"

#include <gtest/gtest.h>

namespace zelta::db {
namespace {

TEST(PgError, SqlstateDecidesBetweenConflictTryAgainAndFault) {
    // Each row pairs a SQLSTATE with the exact code and message expected; the empty SQLSTATE
    // stands for a connection that failed before the server answered.
    const struct {
        const char* name;
        const char* sqlstate;
        ErrorCode code;
        const char* message;
    } cases[] = {
        {"unique violation", "23505", ErrorCode::Conflict,
         "The change conflicts with an existing record"},
        {"foreign key violation", "23503", ErrorCode::Conflict,
         "The change conflicts with an existing record"},
        {"check violation", "23514", ErrorCode::Conflict,
         "The change conflicts with an existing record"},
        {"serialization failure", "40001", ErrorCode::Unavailable,
         "The service is busy, please try again"},
        {"deadlock", "40P01", ErrorCode::Unavailable, "The service is busy, please try again"},
        {"lock not available", "55P03", ErrorCode::Unavailable,
         "The service is busy, please try again"},
        {"statement timeout", "57014", ErrorCode::Unavailable,
         "The service is busy, please try again"},
        {"too many connections", "53300", ErrorCode::Unavailable,
         "The service is busy, please try again"},
        {"connection failure", "08006", ErrorCode::Unavailable,
         "The database cannot be reached at the moment, please try again shortly"},
        {"server shutting down", "57P01", ErrorCode::Unavailable,
         "The database cannot be reached at the moment, please try again shortly"},
        {"no answer at all", "", ErrorCode::Unavailable,
         "The database cannot be reached at the moment, please try again shortly"},
        {"syntax error", "42601", ErrorCode::Internal, "Internal server error"},
        {"undefined table", "42P01", ErrorCode::Internal, "Internal server error"},
        {"out of range", "22003", ErrorCode::Internal, "Internal server error"},
    };
    // Every case passes the same server text and action, so only the SQLSTATE varies; streaming
    // `c.name` into each expectation tells which row failed, since all rows run inside one test.
    for (const auto& c : cases) {
        const auto error = pg_error(c.sqlstate, "server text\n", "run a statement");
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        // The server's own words go to the log only, without the trailing newline.
        EXPECT_NE(error.detail.find("run a statement"), std::string::npos) << c.name;
        // The text is passed as "server text\n", so ending with "server text" shows the newline
        // was trimmed while the server's words stay last in the detail.
        EXPECT_TRUE(error.detail.ends_with("server text")) << c.name << ": " << error.detail;
        EXPECT_EQ(error.message.find("server text"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace zelta::db
