// The common base of the typed registers.
//
// A register keeps no value: a read asks its provider, a write hands the new value to its
// updater, and a write that changes the value is announced to the register's subscribers
// (it is a subject of void(T const&)). Nothing throws out of `get` and `set`: failures are
// traced and reported by a false result.
#pragma once

#include "observable/Subject.h"
#include "register_layer/IRegister.h"
#include "register_layer/RegisterTrace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace register_layer {

// Whether `set` announces `next` over `previous`. Floats compare ordered: +0 and -0 are
// one value, and any comparison with a NaN counts as unchanged.
template <class T>
bool valueChanged(const T& previous, const T& next) {
    if constexpr (std::is_floating_point_v<T>)
        return previous < next || next < previous;
    else
        return !(previous == next);
}

namespace detail {

template <class Holder, class T, class = void>
struct has_get_and_set : std::false_type {};

template <class Holder, class T>
struct has_get_and_set<Holder, T,
                       std::void_t<decltype(static_cast<T>(std::declval<Holder&>().get())),
                                   decltype(std::declval<Holder&>().set(std::declval<const T&>()))>>
    : std::true_type {};

}  // namespace detail

template <class T, class S = observable::subject<void(const T&)>>
class RegisterBase : public IRegister, public S {
public:
    using value_type = T;
    using provider_type = std::function<T()>;
    using updater_type = std::function<void(const T&)>;

    template <class Provider, class Updater>
    RegisterBase(uint64_t address, Provider&& provider, Updater&& updater)
        : address_(address),
          provider_(std::forward<Provider>(provider)),
          updater_(std::forward<Updater>(updater)) {}

    uint64_t address() const override { return address_; }

    // The current value from the provider into `out`; `out` is untouched on failure.
    bool get(T& out) {
        try {
            out = provider_();
            return true;
        } catch (...) {
            traceCallFailure("get", "read", address_);
            return false;
        }
    }

    // Hands `next` to the updater, then announces it when it differs from the value the
    // provider gave before. Only subscribers need that old value: without them the provider
    // is not asked, so a write costs the camera no read and reaches write-only camera
    // registers (commands), whose reads the camera refuses. A provider that cannot tell
    // the old value (traced) keeps no write from the updater: a camera may take writes of
    // a register whose reads it refuses, and a write it refuses fails with its own answer;
    // the value is then announced, as nobody knows it was there before. False when the
    // updater failed (nothing is announced then). A subscriber that throws is traced but
    // keeps neither the others from their call nor the result from true: the value has
    // been written.
    bool set(T next) {
        const bool announcing = this->hasSubscribers();
        std::optional<T> previous;
        if (announcing) {
            try {
                previous = provider_();
            } catch (...) {
                traceCallFailure("set", "read", address_);
            }
        }
        try {
            updater_(next);
        } catch (...) {
            traceCallFailure("set", "write", address_);
            return false;
        }
        if (!announcing || (previous && !valueChanged(*previous, next)))
            return true;
        try {
            this->notify(next);
        } catch (...) {
            traceCallFailure("set", "write", address_);
        }
        return true;
    }

    // Reads from and writes to `holder` from now on, without announcing anything. A bool
    // reads as 1 or 0 and stores value != 0; any other holder is used through its get()
    // and set(value). The holder must outlive the register. Not to be called while other
    // threads access the register.
    template <class Holder>
    void setValueProvider(Holder& holder) noexcept {
        if constexpr (std::is_same_v<Holder, bool>) {
            static_assert(std::is_arithmetic_v<T>, "a bool holder serves number registers only");
            provider_ = [&holder]() -> T { return holder ? T(1) : T(0); };
            updater_ = [&holder](const T& value) { holder = value != T(0); };
        } else {
            static_assert(detail::has_get_and_set<Holder, T>::value,
                          "a value holder needs get() and set(value) for the register's type");
            provider_ = [&holder]() -> T { return static_cast<T>(holder.get()); };
            updater_ = [&holder](const T& value) { holder.set(value); };
        }
    }

private:
    uint64_t address_;
    provider_type provider_;
    updater_type updater_;
};

}  // namespace register_layer
