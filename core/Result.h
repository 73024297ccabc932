#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mumblo {

// Why something did not work: a message for the user, naming what failed.
struct Failure {
    std::string message;
};

// The one way the modules say "worked, or why not": a value (nothing for Result<void>), or a
// Failure whose message is for the user. A Failure converts to any Result, so a function returns
// `Failure{"..."}` on its failing paths and its value (or `{}`) on success. There is no conversion
// to bool: callers say `ok()`, so a result is never mistaken for the message of a failure.
template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.message)) {}

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

    bool ok() const { return value_.has_value(); }
    // The value; only when ok().
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    // The message; empty when ok().
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), error_(std::move(failure.message)) {}

    static Result success() { return {}; }
    static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

    bool ok() const { return !failed_; }
    const std::string& error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

}  // namespace mumblo
