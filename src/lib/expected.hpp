#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarion2 {

struct Error {
    std::string message;
};

// A value or the error that prevented it (std::expected arrives only with C++23).
template <typename T>
class Expected {
public:
    Expected(T result) : state_(std::move(result)) {}
    Expected(Error error) : state_(std::move(error)) {}

    [[nodiscard]] bool has_value() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const T& value() const& { return std::get<T>(state_); }
    [[nodiscard]] T&& value() && { return std::get<T>(std::move(state_)); }
    [[nodiscard]] const Error& error() const { return std::get<Error>(state_); }

private:
    std::variant<T, Error> state_;
};

struct Done {};
using Status = Expected<Done>;

} // namespace tarion2
