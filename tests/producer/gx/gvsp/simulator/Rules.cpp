#include "Rules.h"

#include "gx/gvsp/GvspStreamState.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace gvspsim {

const int64_t kRequestsPerForgedEvent = GvspImp::kLostBlocksAskedFor + 4;

namespace {

// The library's defaults, which the simulation keeps.
constexpr uint32_t kFrameRetentionMs = 300;
constexpr Micros kPacketTimeout = 40 * kMillisecond;
// Besides the camera's answer: from a loss to the time-out that asks for a lost tail (the
// receiver's time-out may come just short of the packet time-out and need a second one),
// and the round to the receive thread.
constexpr Micros kTimeToAsk = 2 * kPacketTimeout + 20 * kMillisecond;

// How long the receive thread read nothing between `from` and `to`.
Micros StalledWithin(const std::vector<Window>& stalls, Micros from, Micros to) {
    Micros stalled = 0;
    Micros covered = from;  // stalls may overlap: count each moment once
    std::vector<Window> sorted = stalls;
    std::sort(sorted.begin(), sorted.end(), [](const Window& a, const Window& b) { return a.start < b.start; });
    for (const Window& w : sorted) {
        const Micros start = std::max(w.start, covered);
        const Micros end = std::min(w.start + w.length, to);
        if (end > start) {
            stalled += end - start;
            covered = end;
        }
    }
    return stalled;
}

std::string BlockName(const ScheduledBlock& b) {
    std::ostringstream out;
    out << "block " << b.id << " (run " << b.run << ", sent at " << static_cast<double>(b.start) / kSecond << " s)";
    return out.str();
}

enum class Owed { No, Arrived, Kept, KeptAtRunStart, KeptWhole, KeptWholeAfterSilence };

const char* OwedReason(Owed owed) {
    switch (owed) {
    case Owed::Arrived:
        return "all its packets arrived within the retention";
    case Owed::Kept:
        return "lost packets that the camera kept through the retention";
    case Owed::KeptAtRunStart:
        return "lost packets that the camera kept through the retention, the first block received of a restarted "
               "run";
    case Owed::KeptWhole:
        return "lost whole within the blocks a gap asks for, and kept through the retention";
    case Owed::KeptWholeAfterSilence:
        return "lost whole within the blocks a gap asks for, and kept through the retention, in a silence longer "
               "than the retention";
    case Owed::No:
        break;
    }
    return "";
}

const char* OwedKind(Owed owed) {
    switch (owed) {
    case Owed::Arrived:
        return "arrived whole";
    case Owed::Kept:
        return "lost packets";
    case Owed::KeptAtRunStart:
        return "lost packets of a restarted run's first block";
    case Owed::KeptWhole:
        return "lost whole";
    case Owed::KeptWholeAfterSilence:
        return "lost whole in a silence";
    case Owed::No:
        break;
    }
    return "";
}

// A delivery and what it turned out to be.
struct Judged {
    bool assigned = false;  // to a block of a camera run
    uint32_t run = 0;
    bool exact = false;  // complete with exactly the camera's bytes
};

class RunJudge {
public:
    RunJudge(const Scenario& scenario, const RunRecord& record)
        : s_(scenario), r_(record), geometry_(scenario.camera.geometry) {}

    RunVerdict Judge() {
        IndexData();
        judged_.resize(r_.deliveries.size());
        for (size_t i = 0; i < r_.deliveries.size(); ++i)
            JudgeDelivery(i);
        CheckNoneTwice();
        CheckOwedBlocks();
        std::stable_sort(verdict_.violations.begin(), verdict_.violations.end(),
                         [](const Violation& a, const Violation& b) { return a.rule < b.rule; });
        return std::move(verdict_);
    }

private:
    struct Version {
        bool forged;
        uint32_t run;
        bool operator<(const Version& o) const { return forged != o.forged ? forged < o.forged : run < o.run; }
    };

    void IndexData() {
        for (size_t i = 0; i < r_.log.size(); ++i) {
            const LogEntry& e = r_.log[i];
            if (e.kind == LogKind::Handed && e.origin != Origin::Refusal &&
                (e.format == kFormatLeader || e.format == kFormatTrailer || e.format == kFormatPayload))
                dataOf_[e.blockId].push_back(i);
        }
    }

    // The data packets of the delivery's id that reached the library since its last complete
    // delivery: the library may hold more than one buffer of an id, and give one up while
    // another goes on with packets that came before.
    std::vector<size_t> Window(const Delivery& d) {
        std::vector<size_t> window;
        const auto found = dataOf_.find(d.blockId);
        if (found == dataOf_.end())
            return window;
        size_t& cursor = cursor_[d.blockId];
        const std::vector<size_t>& all = found->second;
        size_t next = cursor;
        while (next < all.size() && all[next] < d.logIndex)
            window.push_back(all[next++]);
        if (d.status == 0)
            cursor = next;
        return window;
    }

    bool PacketHolds(const Delivery& d, uint32_t run, uint32_t packetId) const {
        const uint64_t key = PacketKey(s_.seed, run, d.blockId, packetId);
        if (packetId == 0)
            return HoldsPacketBytes(key, d.leader.data(), geometry_.leaderBytes);
        if (packetId == geometry_.TrailerId())
            return HoldsPacketBytes(key, d.trailer.data(), geometry_.trailerBytes);
        return HoldsPacketBytes(key, d.payload.data() + geometry_.PayloadOffsetOf(packetId),
                                geometry_.LengthOf(packetId));
    }

    bool CountsRight(const Delivery& d) const {
        return d.leaderBytes == geometry_.leaderBytes && d.payloadBytes == geometry_.PayloadSize() &&
               d.trailerBytes == geometry_.trailerBytes;
    }

    bool Exact(const Delivery& d, uint32_t run) const {
        if (d.status != 0 || !CountsRight(d))
            return false;
        for (uint32_t p = 0; p < geometry_.PacketCount(); ++p)
            if (!PacketHolds(d, run, p))
                return false;
        return true;
    }

    // Whether the run has begun the block by then.
    bool RunBegan(uint32_t run, uint64_t blockId, Micros t) const {
        for (int64_t i = s_.LatestBlockAt(t); i >= 0; --i) {
            const ScheduledBlock& b = s_.blocks[static_cast<size_t>(i)];
            if (b.run != run)
                return false;
            if (b.id == blockId)
                return true;
        }
        return false;
    }

    void Add(int rule, std::string kind, std::string text, std::vector<uint64_t> ids) {
        Violation v;
        v.rule = rule;
        v.kind = std::move(kind);
        v.text = std::move(text);
        v.blockIds = std::move(ids);
        v.inForgedRun = r_.withForger;
        if (v.inForgedRun)
            v.kind += " [with forger]";
        verdict_.violations.push_back(std::move(v));
    }

    void JudgeDelivery(size_t index) {
        const Delivery& d = r_.deliveries[index];
        Judged& j = judged_[index];
        const std::vector<size_t> window = Window(d);
        // A delivery belongs to the run whose bytes it holds (most of them, when it mixes runs);
        // else to the run that sent the newest of its packets; a block of forged packets
        // alone, to the camera's run of the moment when that run has sent its id.
        std::vector<uint32_t> runs;
        for (auto i = window.rbegin(); i != window.rend(); ++i) {
            const LogEntry& e = r_.log[*i];
            if (!e.forgedBytes && std::find(runs.begin(), runs.end(), e.run) == runs.end())
                runs.push_back(e.run);
        }
        if (d.status == 0)
            for (uint32_t run : runs)
                if (Exact(d, run)) {
                    j = {true, run, true};
                    return;
                }
        if (!runs.empty()) {
            j = {true, runs.front(), false};
            // A complete buffer that mixes runs is measured against the run it is most of.
            if (d.status == 0 && CountsRight(d)) {
                uint32_t fewest = geometry_.PacketCount() + 1;
                for (uint32_t run : runs) {
                    uint32_t differing = 0;
                    for (uint32_t p = 0; p < geometry_.PacketCount(); ++p)
                        differing += PacketHolds(d, run, p) ? 0 : 1;
                    if (differing < fewest) {
                        fewest = differing;
                        j.run = run;
                    }
                }
            }
        } else {
            const uint32_t current = s_.RunAt(d.time);
            if (RunBegan(current, d.blockId, d.time))
                j = {true, current, false};
        }
        if (d.status == 0)
            CheckCompleteBytes(d, j, window);
        if (!j.assigned || (d.status == 0 && !j.exact)) {
            ++verdict_.foreignFrames;
            verdict_.foreignIds.push_back(d.blockId);
        }
    }

    // A complete buffer that is not the camera's block: only positions that forged packets
    // alone filled may differ, and no position may have come with two kinds of bytes.
    void CheckCompleteBytes(const Delivery& d, const Judged& j, const std::vector<size_t>& window) {
        std::ostringstream problem;
        std::map<uint32_t, std::set<Version>> versions;
        for (size_t i : window) {
            const LogEntry& e = r_.log[i];
            versions[e.packetId].insert({e.forgedBytes, e.run});
        }
        if (!CountsRight(d))
            problem << " byte counts " << d.leaderBytes << "/" << d.payloadBytes << "/" << d.trailerBytes
                    << " instead of " << geometry_.leaderBytes << "/" << geometry_.PayloadSize() << "/"
                    << geometry_.trailerBytes << ";";
        bool conflict = false;
        for (uint32_t p = 0; p < geometry_.PacketCount() && CountsRight(d); ++p) {
            const std::set<Version>& v = versions[p];
            if (v.size() > 1) {
                conflict = true;
                problem << " packet " << p << " came with " << v.size() << " kinds of bytes;";
                continue;
            }
            if (!j.assigned || PacketHolds(d, j.run, p))
                continue;
            if (v.empty() || !v.begin()->forged)
                problem << " packet " << p << " differs from the camera's" << (v.empty() ? " (never received)" : "")
                        << ";";
        }
        const std::string text = problem.str();
        if (text.empty())
            return;
        std::ostringstream out;
        out << "block " << d.blockId << " delivered complete at " << static_cast<double>(d.time) / kSecond
            << " s with bytes that are not the camera's";
        if (j.assigned)
            out << " (run " << j.run << ")";
        out << ":" << text;
        Add(3, conflict ? "3: a position received with different bytes ended complete"
                        : "3: complete with bytes not the camera's",
            out.str(), {d.blockId});
    }

    void CheckNoneTwice() {
        std::map<std::pair<uint32_t, uint64_t>, std::vector<size_t>> byBlock;
        std::map<uint64_t, uint32_t> foreign;
        for (size_t i = 0; i < judged_.size(); ++i) {
            if (judged_[i].assigned)
                byBlock[{judged_[i].run, r_.deliveries[i].blockId}].push_back(i);
            else
                ++foreign[r_.deliveries[i].blockId];
        }
        for (const auto& [block, list] : byBlock) {
            if (list.size() < 2)
                continue;
            std::ostringstream out;
            out << "block " << block.second << " of run " << block.first << " delivered " << list.size()
                << " times:";
            for (size_t i : list)
                out << " at " << static_cast<double>(r_.deliveries[i].time) / kSecond << " s "
                    << (r_.deliveries[i].status == 0 ? (judged_[i].exact ? "whole" : "complete, not its bytes")
                                                     : "incomplete")
                    << ";";
            Add(2, "2: a block delivered twice", out.str(), {block.second});
        }
        for (const auto& [id, count] : foreign) {
            if (count < 2)
                continue;
            std::ostringstream out;
            out << "id " << id << ", which the camera never sent, delivered " << count << " times";
            Add(2, "2: an id the camera never sent delivered twice", out.str(), {id});
        }
    }

    // The time the library first got a packet of each block, and where the blocks a whole
    // lost block lies between were received.
    void CheckOwedBlocks() {
        const size_t n = s_.blocks.size();
        std::vector<bool> anyFirstSending(n, false);
        for (size_t i = 0; i < n; ++i) {
            const BlockArrivals& a = r_.blocks[i];
            anyFirstSending[i] =
                std::find(a.firstSendingArrived.begin(), a.firstSendingArrived.end(), true) != a.firstSendingArrived.end();
        }
        std::vector<int64_t> nextReceived(n, -1);
        for (int64_t i = static_cast<int64_t>(n) - 2; i >= 0; --i) {
            const size_t next = static_cast<size_t>(i) + 1;
            nextReceived[i] = anyFirstSending[next] ? static_cast<int64_t>(next) : nextReceived[next];
        }
        std::map<std::pair<uint32_t, uint64_t>, std::vector<size_t>> deliveriesOf;
        for (size_t i = 0; i < judged_.size(); ++i)
            if (judged_[i].assigned)
                deliveriesOf[{judged_[i].run, r_.deliveries[i].blockId}].push_back(i);
        int64_t lastReceivedInRun = -1;
        uint32_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            const ScheduledBlock& b = s_.blocks[i];
            if (b.run != run) {
                run = b.run;
                lastReceivedInRun = -1;
            }
            const Owed why = OwedBy(i, anyFirstSending[i], lastReceivedInRun >= 0, lastReceivedInRun, nextReceived[i]);
            if (anyFirstSending[i])
                lastReceivedInRun = static_cast<int64_t>(i);
            if (why == Owed::No)
                continue;
            ++verdict_.owed;
            const std::vector<size_t>& got = deliveriesOf[{b.run, b.id}];
            const bool whole = got.size() == 1 && judged_[got.front()].exact;
            if (whole)
                continue;
            verdict_.owedNotWhole.push_back(i);
            if (r_.withForger)
                continue;
            std::string what;
            if (got.empty())
                what = "never delivered";
            else if (got.size() > 1)
                what = "delivered more than once";
            else if (r_.deliveries[got.front()].status != 0)
                what = "delivered incomplete";
            else
                what = "delivered complete with wrong bytes";
            std::ostringstream out;
            out << BlockName(b) << ", " << OwedReason(why) << ", " << what;
            for (size_t k : got)
                out << "; delivered at " << static_cast<double>(r_.deliveries[k].time) / kSecond << " s";
            Add(1, std::string("1: ") + OwedKind(why) + ", " + what, out.str(),
                {b.id});
        }
    }

    // Why the library owes the block.
    Owed OwedBy(size_t i, bool anyFirstSending, bool receivedBeforeInRun, int64_t lastReceived,
                int64_t nextReceived) const {
        const ScheduledBlock& b = s_.blocks[i];
        const BlockArrivals& a = r_.blocks[i];
        if (b.packetsSent < geometry_.PacketCount())
            return Owed::No;  // cut by a restart
        Micros first = -1;
        Micros last = -1;
        bool all = true;
        for (Micros t : a.firstArrival) {
            if (t < 0) {
                all = false;
                continue;
            }
            first = first < 0 ? t : std::min(first, t);
            last = std::max(last, t);
        }
        if (all && LibraryMs(s_.clockStartMs, last) - LibraryMs(s_.clockStartMs, first) <= kFrameRetentionMs)
            return Owed::Arrived;
        // Lost packets: the camera must keep the block through the retention from when the
        // library could first know of it, and none of its answers may be lost.
        if (a.answerDropped)
            return Owed::No;
        Micros known = first;
        if (!anyFirstSending) {
            // A whole block lost: known from the next block received, within the few whole
            // blocks a gap asks for, after a block of the same run was received.
            if (!receivedBeforeInRun || nextReceived < 0)
                return Owed::No;
            const ScheduledBlock& next = s_.blocks[static_cast<size_t>(nextReceived)];
            if (next.run != b.run || next.seq - b.seq > static_cast<uint64_t>(GvspImp::kLostBlocksAskedFor))
                return Owed::No;
            known = -1;
            const BlockArrivals& na = r_.blocks[static_cast<size_t>(nextReceived)];
            for (size_t p = 0; p < na.firstArrival.size(); ++p)
                if (na.firstSendingArrived[p] && (known < 0 || na.firstArrival[p] < known))
                    known = na.firstArrival[p];
        }
        const Micros retention = Micros{kFrameRetentionMs} * kMillisecond;
        if (b.historyEnd <= known + retention)
            return Owed::No;
        // A receive thread that stalled through most of the retention left the library no
        // time to ask.
        if (retention - StalledWithin(s_.habits.stalls, known, known + retention) <
            kTimeToAsk + s_.camera.answerLatency)
            return Owed::No;
        if (anyFirstSending)
            return b.run > 1 && !receivedBeforeInRun ? Owed::KeptAtRunStart : Owed::Kept;
        Micros before = -1;
        for (Micros t : r_.blocks[static_cast<size_t>(lastReceived)].firstArrival)
            before = std::max(before, t);
        return known - before > Micros{kFrameRetentionMs} * kMillisecond ? Owed::KeptWholeAfterSilence
                                                                         : Owed::KeptWhole;
    }

    const Scenario& s_;
    const RunRecord& r_;
    const FrameGeometry& geometry_;
    RunVerdict verdict_;
    std::vector<Judged> judged_;
    std::unordered_map<uint64_t, std::vector<size_t>> dataOf_;
    std::unordered_map<uint64_t, size_t> cursor_;
};

}  // namespace

RunVerdict JudgeRun(const Scenario& scenario, const RunRecord& record) {
    return RunJudge(scenario, record).Judge();
}

std::vector<Violation> JudgeForgeryCost(const Scenario& scenario, const RunRecord& honest,
                                        const RunVerdict& honestVerdict, const RunRecord& forged,
                                        const RunVerdict& forgedVerdict) {
    std::vector<Violation> violations;
    const int64_t events = forged.forgedEvents;
    const double seconds = static_cast<double>(forged.forgeryTime) / kSecond;
    // A forged frame delivered in place of the camera's block of its id is one frame's cost.
    const std::set<size_t> honestLost(honestVerdict.owedNotWhole.begin(), honestVerdict.owedNotWhole.end());
    std::vector<uint64_t> lostIds;
    for (size_t i : forgedVerdict.owedNotWhole)
        if (!honestLost.count(i))
            lostIds.push_back(scenario.blocks[i].id);
    std::multiset<uint64_t> honestForeign(honestVerdict.foreignIds.begin(), honestVerdict.foreignIds.end());
    std::vector<uint64_t> forgedFrames;
    for (uint64_t id : forgedVerdict.foreignIds) {
        const auto known = honestForeign.find(id);
        if (known != honestForeign.end())
            honestForeign.erase(known);
        else if (std::find(lostIds.begin(), lostIds.end(), id) == lostIds.end())
            forgedFrames.push_back(id);
    }
    const int64_t lost = static_cast<int64_t>(lostIds.size());
    const int64_t foreign = static_cast<int64_t>(forgedFrames.size());
    if (lost + foreign > events) {
        Violation v;
        v.rule = 4;
        v.kind = "4: frames lost or forged frames delivered beyond one per forged event";
        v.inForgedRun = true;
        std::ostringstream out;
        out << events << " forged events cost " << lost << " more honest frames not delivered whole and " << foreign
            << " more forged frames delivered besides; lost:";
        for (size_t k = 0; k < lostIds.size() && k < 12; ++k) {
            out << " " << lostIds[k];
            v.blockIds.push_back(lostIds[k]);
        }
        out << "; forged frames:";
        for (size_t k = 0; k < forgedFrames.size() && k < 12; ++k)
            out << " " << forgedFrames[k];
        v.text = out.str();
        violations.push_back(std::move(v));
    }
    const int64_t extra = static_cast<int64_t>(forged.requests) - static_cast<int64_t>(honest.requests);
    const double budget = static_cast<double>(kRequestsPerForgedEvent * events) + kRequestsPerForgerySecond * seconds;
    if (static_cast<double>(extra) > budget) {
        Violation v;
        v.rule = 4;
        v.kind = "4: resend requests beyond the forgery's budget";
        v.inForgedRun = true;
        std::ostringstream out;
        out << extra << " more requests than without the forger (" << forged.requests << " against "
            << honest.requests << "): " << (events > 0 ? static_cast<double>(extra) / events : 0.0)
            << " per forged event of " << events << ", "
            << (seconds > 0 ? static_cast<double>(extra) / seconds : 0.0) << " per second of " << seconds
            << " s of repeated forging; budget " << budget;
        v.text = out.str();
        violations.push_back(std::move(v));
    }
    return violations;
}

}  // namespace gvspsim
