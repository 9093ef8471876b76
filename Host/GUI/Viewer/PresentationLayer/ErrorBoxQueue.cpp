/*
 * Merges an incoming error into a waiting one with the same severity, message and details. Unless
 * a box is already open, it then drains the queue one box at a time.
 */
#include "ErrorBoxQueue.h"

#include <algorithm>
#include <utility>

void ErrorBoxQueue::show(Entry entry, const ShowBox& showBox)
{
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& waiting) {
        return waiting.severity == entry.severity && waiting.message == entry.message &&
               waiting.details == entry.details;
    });
    if (same != entries.end()) {
        // Counts add up: a waiting count of 2 plus an incoming 1 shows as 3.
        same->count += entry.count;
    } else {
        entries.push_back(std::move(entry));
    }
    if (showing) {
        return;
    }

    // Cleared however the box ends, so that a later error is never left waiting for good.
    struct ShowingFlag {
        bool& flag;
        explicit ShowingFlag(bool& showingFlag) : flag(showingFlag) { flag = true; }
        ~ShowingFlag() { flag = false; }
    } const showingNow(showing);
    while (!entries.empty()) {
        // Taken out of the deque before showBox runs, because a nested show call may push onto it.
        const Entry next = std::move(entries.front());
        entries.pop_front();
        showBox(next);
    }
}
