#pragma once
// A value or an error text, returned across layer boundaries instead of throwing.
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

struct Error {
    std::string message;
    int code = 0; // a layer's own classification, e.g. pdf::OpenFailure; 0 when it has none
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    static Result failure(std::string message, int code = 0) { return Error { std::move(message), code }; }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<T>(m_state); }
    const T& value() const& { assert(ok()); return std::get<T>(m_state); }
    T&& value() && { assert(ok()); return std::get<T>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { assert(!ok()); return std::get<Error>(m_state); }
    const std::string& message() const { return error().message; }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    static Result failure(std::string message, int code = 0) { return Error { std::move(message), code }; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { assert(!ok()); return *m_error; }
    const std::string& message() const { return error().message; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace util
