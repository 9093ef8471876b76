/*
 * Runs one scenario against the library's stream in simulated time. World creates the stream and
 * its resources, then the consumer, the receiver and, optionally, the forger. Run queues every
 * frame start and stall edge, then takes events in time order until the queue empties or the
 * scenario ends. Dispatch hands each event to its part: camera sendings pass through the link,
 * which either schedules an arrival or records a drop. Resend requests from the library come back
 * through OnRequest, which schedules the camera's answer after its latency.
 */
#include "Simulation.h"

#include "Camera.h"
#include "Consumer.h"
#include "EventQueue.h"
#include "Forger.h"
#include "GvspEncoder.h"
#include "Link.h"
#include "Receiver.h"

#include "gx/gvsp/GvspStream.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace gvspsim {

namespace {

// Releases the stream's resources before destroying the stream itself.
struct StreamDeleter {
    void operator()(GvspStream* stream) const {
        GvspStreamFreeResources(stream);
        GvspStreamDestroy(stream);
    }
};
using StreamPtr = std::unique_ptr<GvspStream, StreamDeleter>;

class World {
public:
    // The stream gets this World as its user pointer, so OnRequest reaches it through that
    // pointer; the World must stay at one address while the stream lives.
    World(const Scenario& scenario, bool withForger)
        : scenario_(scenario), record_(scenario, withForger), clock_(scenario.clockStartMs), camera_(scenario),
          link_(scenario) {
        GvspStream* stream = nullptr;
        if (GvspStreamCreate(this, &OnRequest, &stream) != GX_S_OK)
            throw std::runtime_error("no stream");
        stream_.reset(stream);
        const FrameGeometry& g = scenario.camera.geometry;
        // The packet size given to the stream is payload bytes plus IP/UDP and GVSP headers; the
        // GVSP header size depends on extended ids.
        const size_t headers = camsim::gvsp::kIpUdpHeaderSize + camsim::gvsp::HeaderSize(scenario.camera.extendedIds);
        if (GvspStreamAllocResources(stream, Consumer::BufferCount(scenario), g.PayloadSize(),
                                     static_cast<uint16_t>(g.bytesPerPacket + headers),
                                     scenario.camera.extendedIds) != GX_S_OK)
            throw std::runtime_error("no stream resources");
        // The consumer needs allocated resources. The receiver's callback hands each finished
        // buffer to it at the current time.
        consumer_.emplace(scenario, stream, events_, record_);
        receiver_.emplace(scenario, stream, clock_, events_, record_,
                          [this](Micros now) { consumer_->TakeFinished(now); });
        if (withForger)
            forger_.emplace(scenario, events_, record_,
                            [this](const Datagram& d, Micros arrival) { Travel(d, arrival); });
    }

    RunRecord Run() {
        for (size_t i = 0; i < scenario_.blocks.size(); ++i)
            events_.Schedule(scenario_.blocks[i].start, EventKind::FrameStart, i);
        const std::vector<Window>& stalls = scenario_.habits.stalls;
        for (size_t i = 0; i < stalls.size(); ++i) {
            events_.Schedule(stalls[i].start, EventKind::StallStart, i);
            events_.Schedule(stalls[i].start + stalls[i].length, EventKind::StallEnd, i);
        }
        if (forger_)
            forger_->Start();
        // Events at or after scenario end are never taken; any still queued are dropped with the
        // World.
        while (!events_.Empty() && events_.NextTime() < scenario_.end) {
            const Event e = events_.Take();
            now_ = e.time;
            Dispatch(e);
        }
        // The buffer underrun counter is read once, after the last event.
        GvspStreamGetCounterBufferUnderruns(stream_.get(), &record_.underruns);
        return std::move(record_);
    }

private:
    struct Request {
        uint64_t blockId;
        uint32_t first;
        uint32_t last;
    };

    // Library callback for a resend request: it records the request, stores it by index and
    // schedules the camera's answer answerLatency after now_. The forger sees the request too. The
    // second argument is unused.
    static GxStatus OnRequest(uint64_t blockId, uint32_t, uint32_t first, uint32_t last, void* user) {
        auto* world = static_cast<World*>(user);
        world->record_.Request(blockId, first, last, world->now_);
        world->requests_.push_back({blockId, first, last});
        world->events_.Schedule(world->now_ + world->scenario_.camera.answerLatency, EventKind::CameraAnswer,
                                world->requests_.size() - 1);
        if (world->forger_)
            world->forger_->OnRequest(blockId, first, last, world->now_);
        return GX_S_OK;
    }

    // inFlight_ only grows, so the index an arrival event carries stays valid until that event
    // fires.
    void Travel(const Datagram& d, Micros arrival) {
        inFlight_.push_back(d);
        events_.Schedule(arrival, EventKind::Arrival, inFlight_.size() - 1);
    }

    // A dropped datagram is recorded with its would-be arrival time and reason instead of being
    // scheduled.
    void Send(const Sending& s, const Fate& fate) {
        if (fate.drop == DropReason::None)
            Travel(s.datagram, fate.arrival);
        else
            record_.Dropped(s.datagram, fate.arrival, fate.drop);
    }

    void Dispatch(const Event& e) {
        switch (e.kind) {
        case EventKind::FrameStart: {
            // sendings_ is scratch space reused by every frame start and every answer.
            sendings_.clear();
            camera_.SendBlock(e.argument, sendings_);
            const ScheduledBlock& block = scenario_.blocks[e.argument];
            for (const Sending& s : sendings_)
                Send(s, link_.FirstSending(block, s.datagram.packetId, s.departure));
            break;
        }
        case EventKind::Arrival:
            receiver_->OnArrival(inFlight_[e.argument], now_);
            break;
        case EventKind::CameraAnswer: {
            const Request& r = requests_[e.argument];
            sendings_.clear();
            camera_.Answer(r.blockId, r.first, r.last, now_, sendings_);
            // answers_ counts answer sendings across the whole run, giving the link a running
            // index for each one.
            for (const Sending& s : sendings_)
                Send(s, link_.AnswerSending(answers_++, s.departure));
            break;
        }
        case EventKind::ReceiverWake:
            receiver_->OnWake(now_);
            break;
        case EventKind::ReceiverTimeout:
            receiver_->OnTimeout(e.argument, now_);
            break;
        case EventKind::StallStart:
        case EventKind::StallEnd:
            receiver_->OnStall(e.kind == EventKind::StallStart, now_);
            break;
        case EventKind::Forge:
            forger_->OnEvent(e.argument, now_);
            break;
        case EventKind::ConsumerRequeue:
            consumer_->OnRequeue(e.argument, now_);
            break;
        }
    }

    const Scenario& scenario_;
    RunRecord record_;
    LibraryClock clock_;
    Camera camera_;
    Link link_;
    EventQueue events_;
    // The buffers outlive the stream that holds them.
    std::optional<Consumer> consumer_;
    // Members are destroyed in reverse order: forger_ and receiver_ go first, then stream_, then
    // consumer_, and the library clock is restored only after that.
    StreamPtr stream_;
    std::optional<Receiver> receiver_;
    std::optional<Forger> forger_;
    // Time of the event being dispatched; OnRequest stamps requests with it.
    Micros now_ = 0;
    std::vector<Datagram> inFlight_;
    std::vector<Request> requests_;
    std::vector<Sending> sendings_;
    uint64_t answers_ = 0;
};

}  // namespace

// The World is a temporary, so the clock hook and the stream last only for this one run.
RunRecord Simulate(const Scenario& scenario, bool withForger) {
    return World(scenario, withForger).Run();
}

}  // namespace gvspsim
