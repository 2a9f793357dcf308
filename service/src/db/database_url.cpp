#include "db/database_url.h"

#include <libpq-fe.h>

#include <charconv>
#include <memory>

namespace zelta::db {

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

Error bad_url(std::string message) {
    return Error{.code = ErrorCode::BadRequest, .message = std::move(message)};
}

struct FreeOptions {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// "postgresql://user@host:port/dbname", from the parts libpq read; the password is left out.
std::string without_password(const PQconninfoOption* options) {
    std::string user, host, port, dbname;
    for (const auto* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        const std::string_view keyword = option->keyword;
        if (keyword == "user") {
            user = option->val;
        } else if (keyword == "host") {
            host = option->val;
        } else if (keyword == "port") {
            port = option->val;
        } else if (keyword == "dbname") {
            dbname = option->val;
        }
    }
    std::string shown = "postgresql://";
    if (!user.empty()) {
        shown += user + "@";
    }
    shown += host;
    if (!port.empty()) {
        shown += ":" + port;
    }
    if (!dbname.empty()) {
        shown += "/" + dbname;
    }
    return shown;
}

// libpq reads the port as text and checks it only when connecting. Several hosts may be given,
// each with its port, separated by commas.
bool valid_ports(const PQconninfoOption* options) {
    for (const auto* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr || std::string_view(option->keyword) != "port") {
            continue;
        }
        std::string_view ports = option->val;
        while (true) {
            const auto comma = ports.find(',');
            const auto port = ports.substr(0, comma);
            int value = 0;
            const auto [end, error] =
                std::from_chars(port.data(), port.data() + port.size(), value);
            if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
                value < 1 || value > 65535) {
                return false;
            }
            if (comma == std::string_view::npos) {
                return true;
            }
            ports.remove_prefix(comma + 1);
        }
    }
    return true;
}

}  // namespace

Result<DatabaseUrl> parse_database_url(std::string_view text) {
    if (text.starts_with(kSqlitePrefix)) {
        const auto path = text.substr(kSqlitePrefix.size());
        if (path.empty()) {
            return bad_url("--database sqlite: needs the database file's path (sqlite:PATH)");
        }
        return DatabaseUrl{.backend = DatabaseUrl::Backend::Sqlite,
                           .target = std::string(path),
                           .shown = std::string(text)};
    }
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
        char* error = nullptr;
        const std::unique_ptr<PQconninfoOption, FreeOptions> options(
            PQconninfoParse(std::string(text).c_str(), &error));
        if (!options) {
            std::string reason = error ? error : "libpq cannot read it";
            PQfreemem(error);
            while (!reason.empty() && reason.back() == '\n') {
                reason.pop_back();
            }
            return bad_url("--database is not a valid PostgreSQL URL: " + reason);
        }
        if (!valid_ports(options.get())) {
            return bad_url(
                "--database is not a valid PostgreSQL URL: the port is not a number "
                "from 1 to 65535");
        }
        return DatabaseUrl{.backend = DatabaseUrl::Backend::Postgres,
                           .target = std::string(text),
                           .shown = without_password(options.get())};
    }
    return bad_url("--database must be sqlite:PATH or a postgresql:// URL");
}

}  // namespace zelta::db
