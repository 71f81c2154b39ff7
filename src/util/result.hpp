#pragma once
// A value or an error text, returned across layer boundaries instead of throwing.
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

// Who gave an error its code. A code means something only to the layer that set it (an errno value
// of the platform and a pdf::OpenFailure can both be 2), so a layer reads a kind only from an error of
// its own domain.
enum class ErrorDomain {
    Unclassified, // the error carries no code
    System,    // code is an errno value (the platform layer)
    Network,   // code is a libcurl CURLcode (the net layer)
    PdfOpen,   // code is a pdf::OpenFailure
    PdfRender, // code is a pdf::RenderFailure
};

struct Error {
    std::string message;
    int code = 0;                            // the domain's own classification; 0 when it has none
    ErrorDomain domain = ErrorDomain::Unclassified;

    // The error's code if it was made in `wanted`.
    std::optional<int> code_in(ErrorDomain wanted) const
    {
        if (domain != wanted || wanted == ErrorDomain::Unclassified)
            return std::nullopt;
        return code;
    }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    static Result failure(std::string message) { return Error { std::move(message) }; }
    static Result failure(std::string message, int code, ErrorDomain domain) { return Error { std::move(message), code, domain }; }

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

    static Result failure(std::string message) { return Error { std::move(message) }; }
    static Result failure(std::string message, int code, ErrorDomain domain) { return Error { std::move(message), code, domain }; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { assert(!ok()); return *m_error; }
    const std::string& message() const { return error().message; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace util
