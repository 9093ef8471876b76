// The subscriber list behind every subject: lock-free for its users.
//
// Subscribers are pushed at the head with a compare-and-swap, so a walk meets them newest
// first. Every walk, push and removal runs inside a reader section, counted in `readers`.
// Removal only marks a node; the nodes are freed later, in bulk, by `collectGarbage`,
// which runs only while no reader is inside and gives up as soon as one enters. A reader
// that finds a collection running waits for it (one step of the collector at most).
//
// A reader increments `readers` before it looks at `collecting`, and the collector sets
// `collecting` before it looks at `readers`; with sequentially consistent operations at
// least one of them sees the other, so no node is freed while a walk can still reach it.
// Every access to the links and flags is a sequentially consistent atomic operation, so
// the collector's unlinking is visible to any reader that sees `collecting` cleared; no
// separate fences are needed.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace observable::detail {

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <class Function>
class collection {
public:
    struct node {
        std::atomic<node*> next{nullptr};
        Function function;
        std::atomic<bool> removed{false};
        uint64_t id = 0;
    };

    collection() = default;
    collection(const collection&) = delete;
    collection& operator=(const collection&) = delete;

    ~collection() {
        node* current = head_.load();
        while (current) {
            node* const next = current->next.load();
            delete current;
            current = next;
        }
    }

    // Adds a subscriber and returns its id: 1 for the first of this collection, never reused.
    uint64_t add(Function function) {
        auto fresh = std::make_unique<node>();
        fresh->function = std::move(function);
        fresh->id = ++lastId_;
        const uint64_t id = fresh->id;
        insert(std::move(fresh));
        collectGarbage();
        return id;
    }

    // Marks the subscriber removed. True when this call did it; false for an unknown id or
    // one removed before.
    bool remove(uint64_t id) {
        bool marked = false;
        {
            const reader_section section(*this);
            for (node* current = head_.load(); current; current = current->next.load()) {
                if (current->id == id) {
                    marked = !current->removed.exchange(true);
                    break;
                }
            }
        }
        collectGarbage();
        return marked;
    }

    // True when a subscriber not marked removed is in the list. One added or removed
    // meanwhile may or may not count.
    bool hasLive() const {
        const reader_section section(*this);
        for (node* current = head_.load(); current; current = current->next.load())
            if (!current->removed.load())
                return true;
        return false;
    }

    // Calls `visit` with the function of every subscriber not marked removed, newest first.
    // Subscribers added meanwhile are not met; ones removed meanwhile are skipped when the
    // walk reaches them. Every subscriber is visited even when one throws: the first
    // exception is rethrown after the walk, once the reader section is left.
    template <class Visit>
    void forEach(Visit&& visit) const {
        std::exception_ptr firstFailure;
        {
            const reader_section section(*this);
            for (node* current = head_.load(); current; current = current->next.load()) {
                if (current->removed.load())
                    continue;
                try {
                    visit(current->function);
                } catch (...) {
                    if (!firstFailure)
                        firstFailure = std::current_exception();
                }
            }
        }
        if (firstFailure)
            std::rethrow_exception(firstFailure);
    }

    // Frees the removed nodes, unless a reader is inside or another collection runs. Stops
    // as soon as a reader enters; what is left waits for the next collection. The unlinked
    // nodes are freed once the collection has ended, so that a subscriber whose destruction
    // reaches this list again (subscribing, say) finds it open.
    void collectGarbage() {
        if (readers_.load() != 0)
            return;
        if (collecting_.exchange(true))
            return;
        node* unlinked = nullptr;
        std::atomic<node*>* link = &head_;
        while (readers_.load() == 0) {
            node* const current = link->load();
            if (!current)
                break;
            if (current->removed.load()) {
                link->store(current->next.load());
                current->next.store(unlinked);  // no reader can reach it any more
                unlinked = current;
            } else {
                link = &current->next;
            }
        }
        collecting_.store(false);
        while (unlinked) {
            node* const next = unlinked->next.load();
            delete unlinked;
            unlinked = next;
        }
    }

private:
    class reader_section {
    public:
        explicit reader_section(const collection& owner) : owner_(owner) {
            ++owner_.readers_;
            while (owner_.collecting_.load())
                spinPause();
        }
        ~reader_section() { --owner_.readers_; }
        reader_section(const reader_section&) = delete;
        reader_section& operator=(const reader_section&) = delete;

    private:
        const collection& owner_;
    };

    void insert(std::unique_ptr<node> fresh) {
        const reader_section section(*this);
        node* expected = head_.load();
        fresh->next.store(expected);
        while (!head_.compare_exchange_weak(expected, fresh.get()))
            fresh->next.store(expected);
        fresh.release();  // owned by the list from here on
    }

    std::atomic<node*> head_{nullptr};
    mutable std::atomic<uint64_t> readers_{0};
    std::atomic<bool> collecting_{false};
    std::atomic<uint64_t> lastId_{0};
};

}  // namespace observable::detail
