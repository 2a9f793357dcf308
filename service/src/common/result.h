#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelta {

// What kind of failure an Error is; the HTTP layer turns it into a status with http_status().
enum class ErrorCode {
    BadRequest,       // malformed or invalid input
    Unauthorized,     // missing, invalid or expired credentials
    Forbidden,        // authenticated, but the right is refused
    NotFound,         // no such record, or a feature that is not configured
    Conflict,         // the request collides with stored state (duplicates, nonzero balance)
    TooManyRequests,  // throttled; retryAfter says for how long
    Unavailable,      // storage busy or locked; worth retrying
    Internal,         // a fault of ours; the cause is in `detail`
};

// A failure reported as a value. `message` is the complete user-facing text the client shows;
// `detail` is for the service's log only (SQLite's own text, for example) and never sent.
struct Error {
    ErrorCode code = ErrorCode::Internal;
    std::string message{};
    std::string detail{};
    std::optional<std::chrono::seconds> retryAfter{};  // only for TooManyRequests
};

inline Error internal_error(std::string detail) {
    return Error{.code = ErrorCode::Internal,
                 .message = "Internal server error",
                 .detail = std::move(detail)};
}

constexpr int http_status(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadRequest:
            return 400;
        case ErrorCode::Unauthorized:
            return 401;
        case ErrorCode::Forbidden:
            return 403;
        case ErrorCode::NotFound:
            return 404;
        case ErrorCode::Conflict:
            return 409;
        case ErrorCode::TooManyRequests:
            return 429;
        case ErrorCode::Unavailable:
            return 503;
        case ErrorCode::Internal:
            return 500;
    }
    return 500;
}

// Value-or-error for anything that can fail because of the outside world (the client,
// SQLite, the system). Always checked by the caller.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const Error& error() const { return std::get<Error>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace zelta

#define ZELTA_CONCAT_INNER_(a, b) a##b
#define ZELTA_CONCAT_(a, b) ZELTA_CONCAT_INNER_(a, b)

// Returns the error of a failed Result from the enclosing function.
#define ZELTA_TRY(expr)                                        \
    do {                                                       \
        if (auto zeltaTryResult_ = (expr); !zeltaTryResult_) { \
            return zeltaTryResult_.error();                    \
        }                                                      \
    } while (false)

// `ZELTA_TRY_ASSIGN(auto user, load_user(id));` declares `user` with the value of a successful
// Result, or returns the error from the enclosing function.
#define ZELTA_TRY_ASSIGN(decl, expr) \
    ZELTA_TRY_ASSIGN_IMPL_(ZELTA_CONCAT_(zeltaTryValue_, __LINE__), decl, expr)
#define ZELTA_TRY_ASSIGN_IMPL_(tmp, decl, expr) \
    auto tmp = (expr);                          \
    if (!tmp) {                                 \
        return tmp.error();                     \
    }                                           \
    decl = std::move(tmp).value()
