// A value that tells its subscribers when it changes.
//
// `set` stores a value only when `eq_` finds it different, then notifies the change
// subscribers (no arguments) and the value subscribers (the stored value). A value with an
// updater is read-only: `set` refuses with `readonly_value`. Setting and reading are not
// synchronised with each other; a value that other threads read is set before they start.
#pragma once

#include "observable/Subject.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace observable {

class readonly_value : public std::runtime_error {
public:
    readonly_value();
};

// Whatever keeps a read-only value up to date; the value owns it.
class value_updater {
public:
    virtual ~value_updater() = default;
};

template <class T>
class value {
public:
    using equality = std::function<bool(const T&, const T&)>;

    explicit value(T initial = T(), equality eq = std::equal_to<T>())
        : eq_(std::move(eq)), stored_(std::move(initial)) {}
    value(T initial, std::unique_ptr<value_updater> updater)
        : eq_(std::equal_to<T>()), stored_(std::move(initial)), updater_(std::move(updater)) {}
    value(const value&) = delete;
    value& operator=(const value&) = delete;

    ~value() {
        try {
            destroyed_.notify();
        } catch (...) {
            // A destructor has no one to tell.
        }
    }

    const T& get() const { return stored_; }
    bool readonly() const { return updater_ != nullptr; }

    // Stores `next` and notifies when it differs from the stored value. Every subscriber
    // runs even when one throws; the first exception then reaches the caller, with the new
    // value already stored.
    void set(T next) {
        if (store(std::move(next)))
            announce();
    }

    // The two halves of `set`, for owners that must tell a refused value from a subscriber
    // that failed. `store` returns whether the value changed.
    bool store(T next) {
        if (updater_)
            throw readonly_value();
        if (eq_(stored_, next))
            return false;
        stored_ = std::move(next);
        return true;
    }

    void announce() const {
        std::exception_ptr firstFailure;
        try {
            changed_.notify();
        } catch (...) {
            firstFailure = std::current_exception();
        }
        try {
            valueChanged_.notify(stored_);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (firstFailure)
            std::rethrow_exception(firstFailure);
    }

    template <class Callable>
    infinite_subscription subscribe(Callable&& callable) {
        return valueChanged_.subscribe(std::forward<Callable>(callable));
    }
    template <class Callable>
    infinite_subscription subscribe_change(Callable&& callable) {
        return changed_.subscribe(std::forward<Callable>(callable));
    }
    template <class Callable>
    infinite_subscription subscribe_destruction(Callable&& callable) {
        return destroyed_.subscribe(std::forward<Callable>(callable));
    }

    // Decides whether a new value differs from the stored one.
    equality eq_;

private:
    subject<void()> destroyed_;
    T stored_;
    subject<void()> changed_;
    subject<void(const T&)> valueChanged_;
    std::unique_ptr<value_updater> updater_;
};

}  // namespace observable
