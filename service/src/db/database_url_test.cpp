#include "db/database_url.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::db {
namespace {

TEST(DatabaseUrl, ReadsEachBackendAndNeverShowsAPassword) {
    const struct {
        const char* name;
        const char* text;
        DatabaseUrl::Backend backend;
        const char* target;
        const char* shown;
    } cases[] = {
        {"sqlite file", "sqlite:/var/lib/zelta/zelta.db", DatabaseUrl::Backend::Sqlite,
         "/var/lib/zelta/zelta.db", "sqlite:/var/lib/zelta/zelta.db"},
        {"sqlite relative path", "sqlite:data/z.db", DatabaseUrl::Backend::Sqlite, "data/z.db",
         "sqlite:data/z.db"},
        {"postgresql with password", "postgresql://zelta:s3cret@db.local:5433/zelta",
         DatabaseUrl::Backend::Postgres, "postgresql://zelta:s3cret@db.local:5433/zelta",
         "postgresql://zelta@db.local:5433/zelta"},
        {"postgres scheme, host only", "postgres://127.0.0.1/zelta", DatabaseUrl::Backend::Postgres,
         "postgres://127.0.0.1/zelta", "postgresql://127.0.0.1/zelta"},
        {"password in the query", "postgresql://u@h/d?password=hidden&sslmode=disable",
         DatabaseUrl::Backend::Postgres, "postgresql://u@h/d?password=hidden&sslmode=disable",
         "postgresql://u@h/d"},
    };
    for (const auto& c : cases) {
        const auto url = parse_database_url(c.text);
        ASSERT_TRUE(url.ok()) << c.name << ": " << url.error().message;
        EXPECT_EQ(url.value().backend, c.backend) << c.name;
        EXPECT_EQ(url.value().target, c.target) << c.name;
        EXPECT_EQ(url.value().shown, c.shown) << c.name;
    }
}

TEST(DatabaseUrl, RefusesWhatIsNeitherWithAMessageNamingTheFlag) {
    const struct {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"empty", "", "sqlite:PATH or a postgresql:// URL"},
        {"bare path", "/var/lib/zelta.db", "sqlite:PATH or a postgresql:// URL"},
        {"sqlite without a path", "sqlite:", "needs the database file's path"},
        {"other scheme", "mysql://h/d", "sqlite:PATH or a postgresql:// URL"},
        {"scheme in capitals", "POSTGRESQL://h/d", "sqlite:PATH or a postgresql:// URL"},
        {"bad port", "postgresql://h:port/d", "not a valid PostgreSQL URL"},
        {"unknown option", "postgresql://h/d?colour=blue", "not a valid PostgreSQL URL"},
        {"bad percent escape", "postgresql://h/d%zz", "not a valid PostgreSQL URL"},
    };
    for (const auto& c : cases) {
        const auto url = parse_database_url(c.text);
        ASSERT_FALSE(url.ok()) << c.name;
        EXPECT_EQ(url.error().code, ErrorCode::BadRequest) << c.name;
        EXPECT_NE(url.error().message.find("--database"), std::string::npos) << c.name;
        EXPECT_NE(url.error().message.find(c.says), std::string::npos)
            << c.name << ": " << url.error().message;
    }
}

}  // namespace
}  // namespace zelta::db
