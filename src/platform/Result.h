#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vrx {

// Why an expected step did not happen, in words fit for the log.
struct Failure {
    QString Reason;
};

// The outcome of a step that may fail in an expected way: its value, or the Failure that says
// why not. Every layer reports expected failures this way; exceptions are kept for what must
// end the start-up sequence in the error box.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : Outcome(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : Outcome(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return Outcome.index() == 0; }
    explicit operator bool() const { return Ok(); }

    const T &Value() const { return std::get<0>(Outcome); }
    T &Value() { return std::get<0>(Outcome); }
    const T &operator*() const { return Value(); }
    T &operator*() { return Value(); }
    const T *operator->() const { return &Value(); }
    T *operator->() { return &Value(); }

    const QString &Error() const { return std::get<1>(Outcome).Reason; }

private:
    std::variant<T, Failure> Outcome;
};

// A step that gives nothing but may fail.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : Problem(std::move(failure.Reason)) {}

    bool Ok() const { return !Problem; }
    explicit operator bool() const { return Ok(); }
    const QString &Error() const { return *Problem; }

private:
    std::optional<QString> Problem;
};

using Status = Result<void>;

} // namespace vrx
