// The camera's GigE Vision message channel as remote-device events (EVENT_REMOTE_DEVICE).
//
// The device module opens one per open device. Registering the event opens the channel at
// the camera and starts a Gx message listener that acknowledges and queues the camera's
// EVENT and EVENTDATA messages; the registered CEventFeatureDevEvent waits on the
// listener's signal pipe and calls back through ICameraEventStream to take and decode
// them. Behind a firewall a periodic timer keeps the camera-to-host path open by sending
// firewall-traversal packets to the camera's message source port.
//
// Must be owned by a shared pointer: the event holds the stream weakly.
#pragma once

#include "framework/EventFeatureDevEvent.h"
#include "framework/ICameraEventStream.h"
#include "framework/SignalPipe.h"
#include "gx/ControlChannel.h"
#include "gx/MessageListener.h"
#include "gx/PeriodicTimer.h"

#include <gentl/GenTL.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>

class CCameraEventStreamGEV : public ICameraEventStream,
                              private Gx::PeriodicTimer::TimerEvent,
                              public std::enable_shared_from_this<CCameraEventStreamGEV> {
public:
    static constexpr uint32_t kDefaultFirewallTraversalIntervalMs = 10000;
    static constexpr uint32_t kFirewallTraversalTimerId = 1;
    // What the camera is asked for when it sends a message: its acknowledge time-out and
    // how often it sends again.
    static constexpr uint32_t kMessageTransmissionTimeoutMs = 3000;
    static constexpr uint32_t kMessageRetryCount = 1;
    // GVCP message as the listener keeps it.
    static constexpr size_t kMessageHeaderSize = 24;
    static constexpr size_t kMessageValueOffset = 8;
    static constexpr size_t kMessageEventIdOffset = 10;

    CCameraEventStreamGEV();
    // Closes, then frees the pipe and the timer.
    ~CCameraEventStreamGEV() override;
    CCameraEventStreamGEV(const CCameraEventStreamGEV&) = delete;
    CCameraEventStreamGEV& operator=(const CCameraEventStreamGEV&) = delete;

    // Binds the listener to `local` for the camera at `device` (its GVCP address, where
    // firewall-traversal packets go). The channel belongs to the caller and must outlive
    // Close. GC_ERR_RESOURCE_IN_USE when already open.
    GC_ERROR Open(Gx::ControlChannel* channel, const sockaddr_in& device, const sockaddr_in& local);
    // Unregisters a registered event, releases the listener and forgets the channel.
    void Close();

    // Only EVENT_REMOTE_DEVICE, once at a time.
    GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* phEvent);
    GC_ERROR UnregisterEvent(EVENT_TYPE type);

    uint32_t GetFirewallTraversalInterval() const { return firewallTraversalIntervalMs.load(); }
    // 0 switches firewall traversal off. A running timer keeps its interval until the next
    // registration.
    void SetFirewallTraversalInterval(uint32_t intervalMs);

    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;
    GC_ERROR Flush() override;
    int32_t GetNumInQueue() override;
    size_t GetEventSizeInfo(EVENT_INFO_CMD iInfoCmd) override;
    uint64_t GetEventData(int32_t selector, const void* message, size_t messageSize) override;

private:
    void OnTimerEvent(uint32_t timerId) override;

    // GC_ERR_SUCCESS, or a failure stored as the thread's last error; leaves nothing
    // running at the camera or here when it fails.
    GC_ERROR StartMessageChannel();
    GxStatus StopMessageChannel();
    GxStatus ReadMessageSourcePort(uint16_t* port);
    // Whether the camera's message source port could be read (or was not needed).
    GxStatus StartFirewallTraversal();
    void DropEvent();

    std::recursive_mutex lock;
    Gx::ControlChannel* controlChannel = nullptr;
    std::unique_ptr<Gx::MessageListener> listener;
    std::shared_ptr<CEventFeatureDevEvent> event;
    SignalPipe signalPipe;
    // The pipe's ends as the listener takes them; stays valid while the stream lives.
    int listenerPipe[2] = {-1, -1};
    std::unique_ptr<Gx::PeriodicTimer> timer;
    std::atomic<uint32_t> firewallTraversalIntervalMs{kDefaultFirewallTraversalIntervalMs};
    std::atomic<uint16_t> firewallTraversalPort{0};
};
