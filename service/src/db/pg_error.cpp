#include "db/pg_error.h"

#include <array>
#include <string>

namespace zelta::db {

namespace {

constexpr std::string_view kBusy = "The service is busy, please try again";
constexpr std::string_view kUnreachable =
    "The database cannot be reached at the moment, please try again shortly";

// SQLSTATE codes (or their two-letter classes) that mean "try again", and what the client reads.
struct Retryable {
    std::string_view code;
    std::string_view message;
};
constexpr std::array kRetryable{
    Retryable{"08", kUnreachable},     // connection exceptions
    Retryable{"57P01", kUnreachable},  // administrator shutdown
    Retryable{"57P02", kUnreachable},  // crash shutdown
    Retryable{"57P03", kUnreachable},  // cannot connect now (starting up)
    Retryable{"53", kBusy},            // insufficient resources (too many connections…)
    Retryable{"40001", kBusy},         // serialization failure
    Retryable{"40P01", kBusy},         // deadlock detected
    Retryable{"55P03", kBusy},         // lock not available
    Retryable{"57014", kBusy},         // statement cancelled (statement or lock timeout)
};

}  // namespace

Error pg_error(std::string_view sqlstate, std::string_view text, std::string_view doing) {
    std::string detail = "postgresql: ";
    detail += doing;
    if (!sqlstate.empty()) {
        detail += " [";
        detail += sqlstate;
        detail += "]";
    }
    detail += ": ";
    detail += text;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
        detail.pop_back();
    }
    // No SQLSTATE: libpq lost the connection before the server could answer.
    if (sqlstate.empty()) {
        return Error{.code = ErrorCode::Unavailable,
                     .message = std::string(kUnreachable),
                     .detail = std::move(detail)};
    }
    if (sqlstate.starts_with("23")) {
        return Error{.code = ErrorCode::Conflict,
                     .message = "The change conflicts with an existing record",
                     .detail = std::move(detail)};
    }
    for (const auto& retryable : kRetryable) {
        if (sqlstate.starts_with(retryable.code)) {
            return Error{.code = ErrorCode::Unavailable,
                         .message = std::string(retryable.message),
                         .detail = std::move(detail)};
        }
    }
    return internal_error(std::move(detail));
}

}  // namespace zelta::db
