// A subject: functions subscribe to it and are called with the arguments of every
// `notify`. Notifying takes no lock and allocates nothing; subscribing allocates the
// subscriber's node and its unsubscribe function.
#pragma once

#include "observable/Collection.h"

#include <functional>
#include <memory>
#include <utility>

namespace observable {

// What `subscribe` hands out. Letting it go does not end the subscription; `unsubscribe`
// does, and is harmless once the subject is gone or after the first call.
class infinite_subscription {
public:
    infinite_subscription() = default;
    explicit infinite_subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}

    void unsubscribe() const {
        if (unsubscribe_)
            unsubscribe_();
    }

private:
    std::function<void()> unsubscribe_;
};

template <class Signature>
class subject;

template <class... Args>
class subject<void(Args...)> {
public:
    using function_type = std::function<void(Args...)>;
    using collection_type = detail::collection<function_type>;

    subject() : subscribers_(std::make_shared<collection_type>()) {}
    subject(const subject&) = delete;
    subject& operator=(const subject&) = delete;

    template <class Callable>
    infinite_subscription subscribe(Callable&& callable) {
        const uint64_t id = subscribers_->add(function_type(std::forward<Callable>(callable)));
        std::weak_ptr<collection_type> weak = subscribers_;
        return infinite_subscription([id, weak = std::move(weak)] {
            if (const auto alive = weak.lock())
                alive->remove(id);
        });
    }

    // Calls every subscriber, newest first. A subscriber that throws (an empty function
    // throws std::bad_function_call) does not keep the others from being called; the first
    // exception reaches the caller after all of them ran.
    void notify(Args... args) const {
        subscribers_->forEach([&](const function_type& function) { function(args...); });
    }

    bool hasSubscribers() const { return subscribers_->hasLive(); }

    const std::shared_ptr<collection_type>& subscribers() const { return subscribers_; }

private:
    std::shared_ptr<collection_type> subscribers_;
};

}  // namespace observable
