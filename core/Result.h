#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mumblo {

// What kind of thing went wrong, so that a caller can act on it (or word it) without reading the
// message.
enum class ErrorKind {
    NotFound,        // the file or folder is not there
    NotRegularFile,  // a folder, pipe, socket or device where a file was needed
    Damaged,         // the content is not what it claims to be
    NoSpace,         // the disk or a quota is full
    Permission,      // not allowed
    TooLarge,        // beyond a limit (a file-size limit, a format's range)
    Busy,            // held by someone else (a lock) for too long
    Cancelled,       // the caller asked to stop
    Other,
};

// Why something did not work: the message says what went wrong, in words; `path` names the file
// or folder it concerns (empty when none).
struct Failure {
    Failure() = default;
    explicit Failure(std::string message, ErrorKind kind = ErrorKind::Other, std::string path = {})
        : message(std::move(message)), kind(kind), path(std::move(path)) {}

    std::string message;
    ErrorKind kind = ErrorKind::Other;
    std::string path;
};

// The one way the modules say "worked, or why not": a value (nothing for Result<void>), or a
// Failure. A Failure converts to any Result, so a function returns `Failure{...}` on its failing
// paths and its value (or `{}`) on success. There is no conversion to bool: callers say `ok()`, so
// a result is never mistaken for the message of a failure.
template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::string message, ErrorKind kind = ErrorKind::Other,
                          std::string path = {}) {
        return Result(Failure{std::move(message), kind, std::move(path)});
    }

    bool ok() const { return value_.has_value(); }
    // The value; only when ok().
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    // Only when !ok(): the whole failure (to pass it on), its message, kind and path.
    const Failure& why() const { return failure_; }
    const std::string& error() const { return failure_.message; }
    ErrorKind kind() const { return failure_.kind; }
    const std::string& path() const { return failure_.path; }

private:
    std::optional<T> value_;
    Failure failure_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    static Result success() { return {}; }
    static Result failure(std::string message, ErrorKind kind = ErrorKind::Other,
                          std::string path = {}) {
        return Result(Failure{std::move(message), kind, std::move(path)});
    }

    bool ok() const { return !failed_; }
    const Failure& why() const { return failure_; }
    const std::string& error() const { return failure_.message; }
    ErrorKind kind() const { return failure_.kind; }
    const std::string& path() const { return failure_.path; }

private:
    bool failed_ = false;
    Failure failure_;
};

}  // namespace mumblo
