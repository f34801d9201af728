// One way to say that something failed and why: a Result<T> holds either the value or an
// Error (what went wrong, naming the file or the thing, and the system's error number when
// the system said why). It is shaped as std::expected is (has_value, value, error, operator*,
// value_or; Unexpected for a failure), so that it can become that type once the compilers
// the game is built with all have it. Ignoring a Result is a compile error with -Werror.
#pragma once

#include <cerrno>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

struct Error {
    std::string message;  // what went wrong, naming the file or the thing
    int code = 0;         // the system's error number, when the system said why
    // The disk (or the player's share of it) has no room left for the file.
    bool diskFull() const { return code == ENOSPC || code == EDQUOT || code == EFBIG; }
};

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << error.message;
}

// A failure, on its way into a Result.
template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& { return error_; }
    E& error() & { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

// The failure with this message (and the system's error number, when there is one).
inline Unexpected<Error> fail(std::string message, int code = 0) {
    return Unexpected<Error>(Error{std::move(message), code});
}

namespace detail {
[[noreturn]] inline void resultMisused(const char* what) {
    // Reading the value of a failure (or the error of a success) is a fault of the caller.
    std::fprintf(stderr, "Result: %s\n", what);
    std::abort();
}
}  // namespace detail

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>) Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure)
        : state_(std::in_place_index<1>, failure.error()) {}
    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure)
        : state_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return check(), std::get<0>(state_); }
    const T& value() const& { return check(), std::get<0>(state_); }
    T&& value() && { return check(), std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <class U>
    T value_or(U&& otherwise) const& {
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(otherwise));
    }
    template <class U>
    T value_or(U&& otherwise) && {
        return has_value() ? std::get<0>(std::move(state_))
                           : static_cast<T>(std::forward<U>(otherwise));
    }

    const E& error() const& { return checkError(), std::get<1>(state_); }
    E& error() & { return checkError(), std::get<1>(state_); }
    E&& error() && { return checkError(), std::get<1>(std::move(state_)); }

    // Equal to a value when it holds one equal to it (a failure equals no value).
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Result> &&
             requires(const T& t, const U& u) {
                 { t == u } -> std::convertible_to<bool>;
             }) friend bool
    operator==(const Result& result, const U& value) {
        return result.has_value() && std::get<0>(result.state_) == value;
    }

private:
    void check() const {
        if (!has_value()) {
            detail::resultMisused("the value of a failure was read");
        }
    }
    void checkError() const {
        if (has_value()) {
            detail::resultMisused("the error of a success was read");
        }
    }

    std::variant<T, E> state_;
};

// A success that carries nothing but the news.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure)
        : error_(failure.error()), failed_(true) {}
    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure)
        : error_(std::move(failure).error()), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const {
        if (failed_) {
            detail::resultMisused("the value of a failure was read");
        }
    }

    const E& error() const& { return checkError(), error_; }
    E& error() & { return checkError(), error_; }
    E&& error() && { return checkError(), std::move(error_); }

private:
    void checkError() const {
        if (!failed_) {
            detail::resultMisused("the error of a success was read");
        }
    }

    E error_{};
    bool failed_ = false;
};

}  // namespace engine
