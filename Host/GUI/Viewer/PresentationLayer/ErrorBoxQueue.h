// The errors waiting for their box. A box runs a modal event loop of its own, in which the
// error queue keeps delivering; showing each delivery at once would stack boxes on boxes
// without end. Here an error that arrives while a box is open waits, and is shown when that
// box closes; waiting errors that say the same (severity, message and details) are shown
// once, with the number of times they arrived. GUI thread only.
#pragma once

#include "AsyncErrorQueue.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>

class ErrorBoxQueue {
public:
    struct Entry {
        AsyncErrorQueue::ErrorSeverity severity = AsyncErrorQueue::Debug;
        QString message;
        QString details;
        QPointer<QWidget> parent;
        int count = 1;
    };
    using ShowBox = std::function<void(const Entry&)>;

    // Queues the entry. When no box is open, shows it and then every entry that arrived
    // meanwhile, in order of arrival, one box at a time; returns when none waits any more.
    // When a box is open (a call from inside its event loop), returns at once.
    void show(Entry entry, const ShowBox& showBox);

    bool isShowing() const { return showing; }
    const std::deque<Entry>& waiting() const { return entries; }

private:
    std::deque<Entry> entries;
    bool showing = false;
};
