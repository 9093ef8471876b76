// The calls the receive thread made into the library in one run, in time order: batches of
// datagrams (each packet with when it arrived) and time-outs. The library decides by when its
// packets arrived, and acts (asks again, takes a leap, delivers) in a call: the first call
// that tells it a moment has come is when it can act on what it learns then.
#pragma once

#include "RunRecord.h"

#include <vector>

namespace gvspsim {

class LibraryCalls {
public:
    explicit LibraryCalls(const RunRecord& record);

    // When the first call was made that tells the library `t` has come: a time-out then or
    // later, or a packet that arrived then or later. `never` when none did.
    Micros FirstFrom(Micros t, Micros never) const;

private:
    std::vector<const LogEntry*> calls_;
};

}  // namespace gvspsim
