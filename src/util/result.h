/*
 * Carries either a value or the reason there is none, in one variant: index 0 is the value, index
 * 1 the failure. Callers test ok() first, since value() on a failure and error() on a success
 * throw std::bad_variant_access.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The value of a fallible operation, or a reason a user can read.
template <typename T>
class [[nodiscard]] Result {
public:
    // Not explicit, so a function can simply return its value; a failure is made through failure()
    // alone, as Failure is private.
    Result(T value) : m_data(std::move(value)) {}
    static Result failure(QString reason) { return Result(Failure{std::move(reason)}); }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_data); }
    T& value() & { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const T& operator*() const { return value(); }
    T& operator*() { return value(); }
    const QString& error() const { return std::get<1>(m_data).reason; }

private:
    struct Failure {
        QString reason;
    };
    explicit Result(Failure f) : m_data(std::move(f)) {}
    std::variant<T, Failure> m_data;
};

// For operations that return nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }
