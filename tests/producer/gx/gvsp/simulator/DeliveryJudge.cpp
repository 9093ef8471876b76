#include "DeliveryJudge.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace gvspsim {

namespace {

// The bytes a packet came with: the camera's of one run, or forged ones.
struct Version {
    bool forged;
    uint32_t run;
    bool operator<(const Version& o) const { return forged != o.forged ? forged < o.forged : run < o.run; }
};

class DeliveryJudge {
public:
    DeliveryJudge(const Scenario& scenario, const RunRecord& record)
        : s_(scenario), r_(record), geometry_(scenario.camera.geometry) {
        for (size_t i = 0; i < r_.log.size(); ++i) {
            const LogEntry& e = r_.log[i];
            if (e.kind == LogKind::Handed && e.origin != Origin::Refusal &&
                (e.format == kFormatLeader || e.format == kFormatTrailer || e.format == kFormatPayload))
                dataOf_[e.blockId].push_back(i);
        }
    }

    DeliveryFindings Judge() {
        findings_.deliveries.resize(r_.deliveries.size());
        for (size_t i = 0; i < r_.deliveries.size(); ++i)
            JudgeOne(r_.deliveries[i], findings_.deliveries[i]);
        return std::move(findings_);
    }

private:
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
        // A buffer delivered without its bytes (canceled) holds none.
        if (packetId == 0)
            return d.leader.size() >= geometry_.leaderBytes &&
                   HoldsPacketBytes(key, d.leader.data(), geometry_.leaderBytes);
        if (packetId == geometry_.TrailerId())
            return d.trailer.size() >= geometry_.trailerBytes &&
                   HoldsPacketBytes(key, d.trailer.data(), geometry_.trailerBytes);
        const uint64_t end = geometry_.PayloadOffsetOf(packetId) + geometry_.LengthOf(packetId);
        return d.payload.size() >= end &&
               HoldsPacketBytes(key, d.payload.data() + geometry_.PayloadOffsetOf(packetId),
                                geometry_.LengthOf(packetId));
    }

    bool CountsRight(const Delivery& d) const {
        return d.leaderBytes == geometry_.leaderBytes && d.payloadBytes == geometry_.PayloadSize() &&
               d.trailerBytes == geometry_.trailerBytes;
    }

    uint32_t DifferingPackets(const Delivery& d, uint32_t run) const {
        uint32_t differing = 0;
        for (uint32_t p = 0; p < geometry_.PacketCount(); ++p)
            differing += PacketHolds(d, run, p) ? 0 : 1;
        return differing;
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

    void JudgeOne(const Delivery& d, JudgedDelivery& j) {
        const std::vector<size_t> window = Window(d);
        const bool complete = d.status == 0 && CountsRight(d);
        // A delivery belongs to the run whose bytes it holds (most of them, when it mixes
        // runs); else to the run that sent the newest of its packets; a block of forged
        // packets alone, to the camera's run of the moment when that run has sent its id.
        std::vector<uint32_t> runs;
        for (auto i = window.rbegin(); i != window.rend(); ++i) {
            const LogEntry& e = r_.log[*i];
            if (!e.ForgedBytes() && std::find(runs.begin(), runs.end(), e.run) == runs.end())
                runs.push_back(e.run);
        }
        // A run's block whose packets came before the last complete delivery of the id, which
        // was another run's: a camera that began its ids again twice in a row.
        std::set<uint32_t>& exactRuns = exactRuns_[d.blockId];
        const auto found = dataOf_.find(d.blockId);
        if (found != dataOf_.end()) {
            for (auto i = found->second.rbegin(); i != found->second.rend(); ++i) {
                const LogEntry& e = r_.log[*i];
                if (*i < d.logIndex && !e.ForgedBytes() && !exactRuns.count(e.run) &&
                    std::find(runs.begin(), runs.end(), e.run) == runs.end())
                    runs.push_back(e.run);
            }
        }
        if (runs.empty() && RunBegan(s_.RunAt(d.time), d.blockId, d.time))
            runs.push_back(s_.RunAt(d.time));
        if (!runs.empty()) {
            j = {true, runs.front(), false};
            uint32_t fewest = geometry_.PacketCount() + 1;
            for (uint32_t run : runs) {
                // An incomplete buffer too: the library may give up one run's block while
                // another run's packets of the same id wait elsewhere.
                const uint32_t differing = DifferingPackets(d, run);
                if (differing < fewest) {
                    fewest = differing;
                    j.run = run;
                }
            }
            j.exact = complete && fewest == 0;
            if (j.exact)
                exactRuns.insert(j.run);
        }
        if (d.status == 0 && !j.exact)
            CheckCompleteBytes(d, j, window);
        if (d.status == 0 && (!j.ofCamera || !j.exact))
            findings_.foreignIds.push_back(d.blockId);
        else if (!j.ofCamera)
            findings_.foreignIncompleteIds.push_back(d.blockId);
    }

    void CheckCompleteBytes(const Delivery& d, const JudgedDelivery& j, const std::vector<size_t>& window) {
        std::ostringstream problem;
        std::map<uint32_t, std::set<Version>> versions;
        for (size_t i : window) {
            const LogEntry& e = r_.log[i];
            versions[e.packetId].insert({e.ForgedBytes(), e.run});
        }
        const bool countsRight = CountsRight(d);
        if (!countsRight)
            problem << " byte counts " << d.leaderBytes << "/" << d.payloadBytes << "/" << d.trailerBytes
                    << " instead of " << geometry_.leaderBytes << "/" << geometry_.PayloadSize() << "/"
                    << geometry_.trailerBytes << ";";
        bool conflict = false;
        for (uint32_t p = 0; countsRight && p < geometry_.PacketCount(); ++p) {
            const std::set<Version>& v = versions[p];
            // Copies that reached the library elsewhere (a buffer it gave back unfilled) count
            // for nothing where the frame holds the camera's bytes; where it holds others, the
            // camera's own copy had come: the position came twice with different bytes.
            const bool holdsTheCameras = j.ofCamera && PacketHolds(d, j.run, p);
            const bool cameraCame = std::any_of(v.begin(), v.end(), [](const Version& k) { return !k.forged; });
            if (v.size() > 1 && !holdsTheCameras && cameraCame) {
                conflict = true;
                problem << " packet " << p << " came with " << v.size() << " kinds of bytes;";
            } else if (j.ofCamera && !holdsTheCameras && (v.empty() || !v.begin()->forged)) {
                problem << " packet " << p << " differs from the camera's" << (v.empty() ? " (never received)" : "")
                        << ";";
            }
        }
        const std::string text = problem.str();
        if (text.empty())
            return;
        std::ostringstream out;
        out << "block " << d.blockId << " delivered complete at " << static_cast<double>(d.time) / kSecond
            << " s with bytes that are not the camera's";
        if (j.ofCamera)
            out << " (run " << j.run << ")";
        out << ":" << text;
        const char* kind = conflict ? "3: a position received with different bytes ended complete"
                                    : "3: complete with bytes not the camera's";
        findings_.violations.push_back(MakeViolation(3, kind, out.str(), {d.blockId}, r_.withForger));
    }

    const Scenario& s_;
    const RunRecord& r_;
    const FrameGeometry& geometry_;
    DeliveryFindings findings_;
    std::unordered_map<uint64_t, std::vector<size_t>> dataOf_;  // log entries of data packets
    std::unordered_map<uint64_t, size_t> cursor_;
    std::unordered_map<uint64_t, std::set<uint32_t>> exactRuns_;  // runs of an id delivered whole
};

}  // namespace

DeliveryFindings JudgeDeliveries(const Scenario& scenario, const RunRecord& record) {
    return DeliveryJudge(scenario, record).Judge();
}

}  // namespace gvspsim
