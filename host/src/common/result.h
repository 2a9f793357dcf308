#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zelta {

// A failure reported to the caller as a value. `message` is the complete
// user-facing text (for host commands: the command's error string).
struct Error {
    std::string message;
};

// Value-or-error for anything that can fail because of the outside world
// (disk, the page, the platform). Always checked by the caller.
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
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

// "prefix: cause", the shape of every host error text that wraps an
// underlying failure.
inline Error error_with_cause(std::string_view prefix, std::string_view cause) {
    std::string text(prefix);
    text += ": ";
    text += cause;
    return Error{std::move(text)};
}

}  // namespace zelta
