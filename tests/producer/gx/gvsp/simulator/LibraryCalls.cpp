/*
 * Keeps pointers to the log's Handed and Timeout entries in log order, which FirstFrom's binary
 * search takes to be time order; they point into record.log.
 */
#include "LibraryCalls.h"

#include <algorithm>

namespace gvspsim {

LibraryCalls::LibraryCalls(const RunRecord& record) {
    for (const LogEntry& e : record.log)
        if (e.kind == LogKind::Handed || e.kind == LogKind::Timeout)
            calls_.push_back(&e);
}

Micros LibraryCalls::FirstFrom(Micros t, Micros never) const {
    // Calls before t are skipped by time; after that a time-out counts at once, a batch only if
    // its packet arrived at or after t.
    auto call = std::lower_bound(calls_.begin(), calls_.end(), t,
                                 [](const LogEntry* e, Micros time) { return e->time < time; });
    for (; call != calls_.end(); ++call)
        if ((*call)->kind == LogKind::Timeout || (*call)->arrival >= t)
            return (*call)->time;
    return never;
}

}  // namespace gvspsim
