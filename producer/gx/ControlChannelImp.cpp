/*
 * Implements the GVCP control channel for one camera. Open connects the socket to the camera,
 * sizes its buffers, writes the requested privilege, starts a heartbeat timer at a quarter of the
 * heartbeat time-out, and starts the connection guard when it has control and the guard is
 * enabled. It then reads the link speed and the capability registers, turns on the GVCP features
 * the camera offers and reads the QRM directory. Each heartbeat tick runs under the connection's
 * transaction lock and ends in a lost-control or surprise-removal path when the camera stops
 * answering as a controller should. Close and Release end the connection by stopping the
 * heartbeat, giving the privilege back and stopping the guard; Release then drops the caller's
 * reference. The guard state is touched only under guardMutex_.
 */
#include "gx/ControlChannelImp.h"

#include "gx/DebuggerDetection.h"
#include "gx/GvcpProtocol.h"
#include "gx/GxTrace.h"
#include "gx/LinkSpeed.h"
#include "gx/LinkSpeedField.h"
#include "gx/ThreadName.h"

#include <cstring>
#include <memory>
#include <new>

namespace GxImp {
namespace {

// Receive buffer size of the control socket, 0x8000 = 32768 bytes, requested in Open.
constexpr int kControlSocketReceiveBuffer = 0x8000;

// Only the first heartbeat thread of the process gets the name, as tools show it.
std::atomic<bool> heartbeatThreadNamed{false};

}  // namespace

// connection_ is given two callbacks: one that runs the device-lost handling, and one that answers
// whether this channel still holds control. removal_ and heartbeat_ both keep a reference to this
// channel.
CControlChannel::CControlChannel()
    : connection_([this] { OnSurpriseRemoval(); }, [this] { return ControlStillHeld(); }),
      removal_(*this),
      heartbeat_(*this) {}

CControlChannel::~CControlChannel() {
    // No tick may run into members that are going away.
    heartbeat_.Shutdown();
    // The socket is closed before the guard is stopped; a failed close is only traced.
    const GxStatus closed = connection_.GetSocket().Close();
    if (closed != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to destroy socket. Status 0x%08X.",
                 static_cast<unsigned>(closed));
    // Same lock as StartGuard, StopGuard, DetachGuard and GuardProcessId; it serialises every
    // change to guard_.
    std::lock_guard<std::mutex> lock(guardMutex_);
    EndConnectionGuardWithChannel(guard_);
}

// Only validates and stores the value before Open, which derives the heartbeat period from it. For
// example, 0 becomes 3000 ms and 400 ms is refused with GX_E_HEARTBEAT_TOO_SMALL.
GxStatus CControlChannel::StoreInitialHeartbeatTimeout(uint32_t timeoutMs) {
    if (timeoutMs == 0)
        timeoutMs = Gx::kDefaultHeartbeatTimeoutMs;
    if (timeoutMs < Gx::kMinimumHeartbeatTimeoutMs) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Attempt to set too small heartbeat timeout of %u ms.",
                 timeoutMs);
        return GX_E_HEARTBEAT_TOO_SMALL;
    }
    heartbeatTimeoutMs_ = timeoutMs;
    return GX_S_OK;
}

// Single-register form: the parameter's own address serves as a one-element address array.
GxStatus CControlChannel::ReadRegister(uint32_t address, uint32_t* value) {
    return connection_.ReadRegisters(&address, value, 1);
}

GxStatus CControlChannel::WriteRegister(uint32_t address, uint32_t value) {
    return connection_.WriteRegisters(&address, &value, 1);
}

// Once the family is AF_INET, sizeof(sockaddr_in) bytes are copied from `device`, so the caller's
// buffer must be at least that large. Every failure after the connect goes through
// CleanUpFailedOpen.
GxStatus CControlChannel::Open(const sockaddr* device, uint32_t access) {
    if (!device) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "device address struct pointer is null.");
        return GX_E_INVALID_PARAMETER;
    }
    if (device->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Currently only IPv4 addressing is supported.");
        return GX_E_IPV4_ONLY;
    }
    sockaddr_in deviceAddress;
    std::memcpy(&deviceAddress, device, sizeof deviceAddress);

    // Connected to the camera's address and port: acknowledges from anyone else never
    // reach the channel, and the guard learns the adapter address that really is in use.
    GxStatus status = connection_.Connect(deviceAddress, guardEnable_);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to create socket for control channel. Status 0x%08x.",
                 static_cast<unsigned>(status));
        CleanUpFailedOpen();
        return status;
    }
    const int sendBuffer = 0;
    status = connection_.GetSocket().SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "could not set socket option send buffer size 0");
        CleanUpFailedOpen();
        return status;
    }
    const int receiveBuffer = kControlSocketReceiveBuffer;
    status = connection_.GetSocket().SetOption(SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "could not set socket option receivesend buffer size %u",
                 static_cast<unsigned>(receiveBuffer));
        CleanUpFailedOpen();
        return status;
    }

    // Only access values with either of the low two bits set write the privilege register:
    // kAccessMonitor (0) writes nothing, while kAccessControl (2) and kAccessExclusive (3) are
    // written as given.
    if (access & 0x3u) {
        status = WriteRegister(Bootstrap::kControlChannelPrivilege, access);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Failed to gain access privileges 0x%08x. 0x%08X.", access,
                     static_cast<unsigned>(status));
            CleanUpFailedOpen();
            return status;
        }
    }
    // access_ is stored only after the privilege write succeeded, and the connection is told
    // whether HasControl now reports control.
    access_ = access;
    connection_.SetHoldsControl(HasControl());

    // The timer period is a quarter of the time-out: 3000 ms gives a tick every 750 ms, and the
    // 500 ms minimum gives one every 125 ms.
    status = heartbeat_.Create(static_cast<int32_t>(heartbeatTimeoutMs_ / 4));
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to create heartbeat timer. 0x%08X.",
                 static_cast<unsigned>(status));
        CleanUpFailedOpen();
        return status;
    }
    // Set only after the timer exists, so CleanUpFailedOpen stops the heartbeat only when there is
    // one to stop.
    heartbeatRunning_ = true;

    // A guard that fails to start is only traced; the channel opens unguarded.
    if (HasControl() && guardEnable_)
        StartGuard();

    // A failed lookup is only a warning; bytesPerSecond stays 0 and that 0 is what LinkSpeedField
    // stores.
    uint64_t bytesPerSecond = 0;
    status = GxGetLinkSpeed(device, sizeof(sockaddr_in), &bytesPerSecond);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to read interface link speed. 0x%08X.",
                 static_cast<unsigned>(status));
    linkSpeed_ = LinkSpeedField(bytesPerSecond);

    // The four reads run in table order and the first failure aborts the open with its own
    // message. The values are taken by position afterwards, so the order of the entries matters.
    struct CapabilityRead {
        uint32_t address;
        const char* failure;
        uint32_t value;
    };
    CapabilityRead reads[] = {
        {Bootstrap::kDeviceMode, "Failed to read device mode register. 0x%08X.", 0},
        {Bootstrap::kMessageCapability, "Failed to read GVMP capabilities register. 0x%08X.", 0},
        {Bootstrap::kGvspCapability, "Failed to read GVSP capabilities register. 0x%08X.", 0},
        {Bootstrap::kGvcpCapability, "Failed to read GVCP capabilities register. 0x%08X.", 0},
    };
    for (CapabilityRead& read : reads) {
        status = ReadRegister(read.address, &read.value);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, read.failure, static_cast<unsigned>(status));
            CleanUpFailedOpen();
            return status;
        }
    }
    connection_.SetDeviceMode(reads[0].value);
    messageCapability_ = reads[1].value;
    gvspCapability_ = reads[2].value;
    connection_.SetGvcpCapability(reads[3].value);

    // A camera without the optional GVCP features (GX_E_NOT_IMPLEMENTED) or a channel without
    // control (GX_E_DEVICE_ACCESS_DENIED) still opens; the QRM directory is read only when the
    // configuration step returned GX_S_OK.
    status = ConfigureGvcp();
    if (status == GX_S_OK) {
        ReadQrmDirectory();
    } else if (status != GX_E_NOT_IMPLEMENTED && status != GX_E_DEVICE_ACCESS_DENIED) {
        CleanUpFailedOpen();
        return status;
    }
    return GX_S_OK;
}

// Each step checks or tolerates a partial open: the heartbeat is stopped only if it runs, the
// socket is closed only if it is open, and StopConnectionGuard returns GX_S_OK when no guard was
// started.
void CControlChannel::CleanUpFailedOpen() {
    if (heartbeatRunning_)
        StopHeartbeat();
    if (connection_.GetSocket().IsOpen())
        connection_.GetSocket().Close();
    StopGuard();
}

// Read-modify-write of the GVCP configuration register. GX_E_NOT_IMPLEMENTED when the camera
// offers none of pending ack, extended status or extended status 2; GX_E_DEVICE_ACCESS_DENIED
// without control.
GxStatus CControlChannel::ConfigureGvcp() {
    const uint32_t capability = connection_.GvcpCapability();
    if (!(capability & (Bootstrap::kGvcpCapPendingAck | Bootstrap::kGvcpCapExtendedStatus2 |
                        Bootstrap::kGvcpCapExtendedStatus))) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Camera does not support pending ack or extendent status codes.");
        return GX_E_NOT_IMPLEMENTED;
    }
    if (!HasControl()) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO,
                 "No write access to camera,camera configuration can not be set.");
        return GX_E_DEVICE_ACCESS_DENIED;
    }
    uint32_t configuration = 0;
    GxStatus status = ReadRegister(Bootstrap::kGvcpConfiguration, &configuration);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to read GVCP CONFIGURATION  0x%08X.",
                 static_cast<unsigned>(status));
        return status;
    }
    struct Enable {
        uint32_t capability;
        uint32_t configuration;
    };
    const Enable enables[] = {
        {Bootstrap::kGvcpCapPendingAck, Bootstrap::kGvcpConfigPendingAck},
        {Bootstrap::kGvcpCapExtendedStatus, Bootstrap::kGvcpConfigExtendedStatus},
        {Bootstrap::kGvcpCapExtendedStatus2, Bootstrap::kGvcpConfigExtendedStatus2},
    };
    // Only bits the camera offers and has not yet set are added. For example, with pending ack and
    // extended status offered and only extended status already configured, just the pending-ack
    // bit is added; when nothing changes, the register is not written.
    uint32_t wanted = configuration;
    for (const Enable& enable : enables)
        if ((capability & enable.capability) && !(configuration & enable.configuration))
            wanted |= enable.configuration;
    if (wanted == configuration)
        return GX_S_OK;
    status = WriteRegister(Bootstrap::kGvcpConfiguration, wanted);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Failed to write camera configuration to GVCP CONFIGURATION  0x%08X.", static_cast<unsigned>(status));
        return status;
    }
    return GX_S_OK;
}

// The memory read runs before the transaction lock is taken here; only the assignment of
// qrmDirectory_ is done under it, as in Release. On failure the directory is reset to empty, which
// the trace reports as compression not supported.
void CControlChannel::ReadQrmDirectory() {
    uint8_t bytes[kQrmDirectorySize];
    const GxStatus status = connection_.ReadMemory(Bootstrap::kMakerDirectory, bytes, sizeof bytes);
    std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
    if (status != GX_S_OK) {
        qrmDirectory_ = QrmDirectory{};
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING,
                 "Could not read QRM 0x%08X. Assuming compression is not supported on device.",
                 static_cast<unsigned>(status));
        return;
    }
    qrmDirectory_ = DecodeQrmDirectory(bytes);
}

// The flag is cleared before the timer stops, so a tick that takes the transaction lock afterwards
// returns without touching the camera.
GxStatus CControlChannel::StopHeartbeat() {
    heartbeatRunning_ = false;
    return heartbeat_.Stop();
}

GxStatus CControlChannel::SetHeartbeatTimeout(uint32_t timeoutMs) {
    if (timeoutMs == 0)
        timeoutMs = Gx::kDefaultHeartbeatTimeoutMs;
    if (timeoutMs < Gx::kMinimumHeartbeatTimeoutMs) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Attempt to set too small heartbeat timeout of %u ms.",
                 timeoutMs);
        return GX_E_HEARTBEAT_TOO_SMALL;
    }
    // Before the heartbeat runs, only the stored value changes; Open later derives the timer
    // period from it.
    if (!heartbeatRunning_) {
        heartbeatTimeoutMs_ = timeoutMs;
        return GX_S_OK;
    }
    // Atomic exchange, because HeartbeatTick and ControlStillHeld read the value from the timer's
    // thread.
    const uint32_t previous = heartbeatTimeoutMs_.exchange(timeoutMs);
    auto retrigger = [&] {
        const GxStatus status = heartbeat_.Retrigger(static_cast<int32_t>(timeoutMs / 4));
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to create heartbeat timer. 0x%08X.",
                     static_cast<unsigned>(status));
        return status;
    };
    auto writeRegister = [&] {
        if (!HasControl())
            return GX_S_OK;
        const GxStatus status = WriteRegister(Bootstrap::kHeartbeatTimeout, timeoutMs);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Failed to write heartbeat timout register. 0x%08X.",
                     static_cast<unsigned>(status));
        return status;
    };
    // The camera must never wait less long than the heartbeat period allows: a shorter
    // time-out speeds the timer up first, a longer one reaches the camera first.
    GxStatus first;
    GxStatus second;
    // Going from 3000 to 1000 ms first sets a 250 ms period and then writes 1000 to the camera.
    // Going from 1000 to 3000 ms first writes 3000 and then sets a 750 ms period. Without control
    // only the timer changes, and the first failure is the one reported.
    if (timeoutMs <= previous) {
        first = retrigger();
        second = writeRegister();
    } else {
        first = writeRegister();
        second = retrigger();
    }
    return first != GX_S_OK ? first : second;
}

// The exchange sets the flag once for the whole process, so only the first tick on the first
// heartbeat thread renames its thread.
void CControlChannel::HeartbeatTick() {
    if (!heartbeatThreadNamed.exchange(true))
        Posix::SetCurrentThreadName("GEV Heartbeat");
    // The tick is one step under the transaction lock: a close, which stops the heartbeat
    // before it gives control back, cannot fall between the heartbeat's write and its
    // reading of the privilege and pass for a lost camera.
    std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
    // Checked after the lock is taken: a stop that ran meanwhile makes this tick a no-op.
    if (!heartbeatRunning_)
        return;
    GxStatus status;
    bool controlLost = false;
    // A controller proves it is alive by writing the heartbeat register and then confirms the
    // privilege. A monitor only reads the register, which keeps its traffic going without writing.
    if (HasControl()) {
        status = WriteRegister(Bootstrap::kHeartbeatTimeout, heartbeatTimeoutMs_);
        if (status != GX_S_OK && !GxIsDisconnection(status))
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to write heartbeat register. Status 0x%08X.",
                     static_cast<unsigned>(status));
        if (status == GX_S_OK)
            status = CheckControlHeld(&controlLost);
    } else {
        uint32_t value = 0;
        status = ReadRegister(Bootstrap::kHeartbeatTimeout, &value);
        if (status != GX_S_OK && !GxIsDisconnection(status))
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to read heartbeat register. Status 0x%08X.",
                     static_cast<unsigned>(status));
    }
    // A camera that answers but grants no control is declared lost with GX_E_CONTROL_LOST. Any
    // other status that GxIsError counts as an error runs the surprise-removal handling;
    // disconnection statuses reach this point without being traced.
    if (controlLost)
        connection_.DeclareDeviceLost(GX_E_CONTROL_LOST);
    else if (GxIsError(status))
        OnSurpriseRemoval();
}

// `*lost` is written only when the read succeeds; on failure the caller's initial value stays and
// the read status is returned.
GxStatus CControlChannel::CheckControlHeld(bool* lost) {
    // A camera whose heartbeat time-out passed (the host was stopped or cut off for a while)
    // gives control up and then lets anyone write, so the heartbeat's own write still
    // succeeds: only the privilege register tells that the camera is nobody's now.
    uint32_t privilege = 0;
    const GxStatus status = ReadRegister(Bootstrap::kControlChannelPrivilege, &privilege);
    if (status != GX_S_OK) {
        if (!GxIsDisconnection(status))
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to read control channel privilege. Status 0x%08X.",
                     static_cast<unsigned>(status));
        return status;
    }
    *lost = (privilege & Bootstrap::kCcpAccessBits) == 0;
    if (*lost)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Control access privilege lost: the camera grants no control (CCP 0x%08X).",
                 static_cast<unsigned>(privilege));
    return GX_S_OK;
}

// The second callback given to connection_. GX_S_OK only when the write succeeds and the privilege
// still shows access. GX_E_CONTROL_TAKEN only when the write was refused and another application
// holds the camera. Every other outcome is GX_E_CONTROL_LOST.
GxStatus CControlChannel::ControlStillHeld() {
    // Asked as the heartbeat asks it: the write only a controller may make, then the
    // privilege register, which tells a camera that is nobody's now.
    const GxStatus written = WriteRegister(Bootstrap::kHeartbeatTimeout, heartbeatTimeoutMs_);
    if (written == GX_S_OK) {
        bool lost = false;
        return CheckControlHeld(&lost) == GX_S_OK && !lost ? GX_S_OK : GX_E_CONTROL_LOST;
    }
    return written == GX_E_DEVICE_ACCESS_DENIED && AnotherApplicationControls() ? GX_E_CONTROL_TAKEN
                                                                                : GX_E_CONTROL_LOST;
}

// Called after this channel's own write was refused, so access bits found set in the privilege
// belong to someone else.
bool CControlChannel::AnotherApplicationControls() {
    uint32_t privilege = 0;
    const GxStatus status = ReadRegister(Bootstrap::kControlChannelPrivilege, &privilege);
    // Under another application's exclusive access even the reading is refused.
    return status == GX_E_DEVICE_ACCESS_DENIED || (status == GX_S_OK && (privilege & Bootstrap::kCcpAccessBits) != 0);
}

// Runs at most once: the disconnected flag is tested and set under the transaction lock. Because
// that lock is recursive, a heartbeat tick that already holds it can call this directly.
void CControlChannel::OnSurpriseRemoval() {
    std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
    if (connection_.IsDisconnected())
        return;
    connection_.SetDisconnected();
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Surprise removal detected. Calling removal handlers");
    const GxStatus stopped = StopHeartbeat();
    if (stopped != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to stop heartbeat timer. Status 0x%08X.",
                 static_cast<unsigned>(stopped));
    if (removal_.IsSet()) {
        // The notification runs on its own thread, which keeps the channel alive until it
        // is done: the device module may release the channel from inside it.
        AddReference();
        if (removal_.Start() != GX_S_OK)
            DropReference();
    }
}

// The callback pointer is guarded by the same recursive mutex Procedure holds during OnDeviceLost.
// Clearing it therefore waits for a running notification to finish, except on the notification's
// own thread, where the recursive lock lets the callback change it.
void CControlChannel::CSurpriseRemovalCallback::Set(SurpriseRemovalCallback* callback) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    callback_ = callback;
}

bool CControlChannel::CSurpriseRemovalCallback::IsSet() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return callback_ != nullptr;
}

// Runs on the thread started by OnSurpriseRemoval, which took a reference for it.
void CControlChannel::CSurpriseRemovalCallback::Procedure() {
    Posix::SetCurrentThreadName("CSurpriseRemovalCallback::ThreadProc");
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (callback_)
            callback_->OnDeviceLost();
    }
    // This may drop the last reference and destroy the channel, and this removal_ object with it,
    // so nothing may follow it.
    channel_.DropReference();
}

GxStatus CControlChannel::SetSurpriseRemovalCallback(SurpriseRemovalCallback* callback) {
    removal_.Set(callback);
    return GX_S_OK;
}

GxStatus CControlChannel::SetSendTwice(bool twice) {
    connection_.SetSendTwice(twice);
    return GX_S_OK;
}

// Without control, returns the heartbeat-stop status and does nothing else. With control, the
// privilege is reset to 0 and the channel becomes a monitor; a failed reset is only traced. The
// guard is stopped and its status is the result.
GxStatus CControlChannel::EndConnection() {
    const GxStatus stopped = StopHeartbeat();
    if (stopped != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to stop heartbeat timer 0x%08X.",
                 static_cast<unsigned>(stopped));
    if (!HasControl())
        return stopped;
    const GxStatus reset = WriteRegister(Bootstrap::kControlChannelPrivilege, 0);
    if (reset != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to reset CCP register. 0x%08X.",
                 static_cast<unsigned>(reset));
    access_ = Gx::kAccessMonitor;
    connection_.SetHoldsControl(false);
    const GxStatus guard = StopGuard();
    if (guard != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to stop guard. 0x%08X.",
                 static_cast<unsigned>(guard));
    return guard;
}

GxStatus CControlChannel::Close() {
    return EndConnection();
}

// The QRM directory is cleared first; after EndConnection the connection is marked disconnected so
// later transactions fail. Then the caller's reference is given back. Always returns GX_S_OK.
GxStatus CControlChannel::Release() {
    {
        std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
        qrmDirectory_ = QrmDirectory{};
    }
    EndConnection();
    {
        std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
        connection_.SetDisconnected();
    }
    DropReference();
    return GX_S_OK;
}

GxStatus CControlChannel::ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) {
    return connection_.ReadRegisters(addresses, values, count);
}

GxStatus CControlChannel::WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) {
    return connection_.WriteRegisters(addresses, values, count);
}

GxStatus CControlChannel::ReadMemory(uint32_t address, void* buffer, size_t length) {
    return connection_.ReadMemory(address, buffer, length);
}

GxStatus CControlChannel::WriteMemory(uint32_t address, const void* buffer, size_t length) {
    return connection_.WriteMemory(address, buffer, length);
}

GxStatus CControlChannel::OpenStreamChannel(uint32_t index, const sockaddr* destination) {
    if (!destination)
        return GX_E_INVALID_PARAMETER;
    if (destination->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Unsupported socket address family %hd.",
                 static_cast<short>(destination->sa_family));
        return GX_E_IPV4_ONLY;
    }
    sockaddr_in address;
    std::memcpy(&address, destination, sizeof address);
    // Each stream channel's registers lie one stride apart: index 0 uses the base addresses, and
    // index 2 adds twice the stride. Both registers go out in one call.
    const uint32_t offset = Bootstrap::kStreamChannelStride * index;
    const uint32_t addresses[] = {Bootstrap::kStreamChannelDestination + offset,
                                  Bootstrap::kStreamChannelPort + offset};
    // Register values are host-order numbers, so the network-order address and port are converted
    // first.
    const uint32_t values[] = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
    const GxStatus status = connection_.WriteRegisters(addresses, values, 2);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to write registers to open stream %d. Status = 0x%08X.",
                 static_cast<int>(index), static_cast<unsigned>(status));
    return status;
}

GxStatus CControlChannel::CloseStreamChannel(uint32_t index) {
    const GxStatus status = WriteRegister(Bootstrap::kStreamChannelPort + Bootstrap::kStreamChannelStride * index, 0);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Failed to set port register of stream channel %i to zero. Status = 0x%08X.", static_cast<int>(index),
                 static_cast<unsigned>(status));
    return status;
}

GxStatus CControlChannel::OpenMessageChannel(const sockaddr* destination, uint32_t transmissionTimeoutMs,
                                             uint32_t retryCount) {
    if (!destination)
        return GX_E_INVALID_PARAMETER;
    if (destination->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Unsupported socket address family %hd.",
                 static_cast<short>(destination->sa_family));
        return GX_E_IPV4_ONLY;
    }
    // Refused unless the camera reports event or event-data support in its GVCP capability
    // register.
    if (!(connection_.GvcpCapability() & (Bootstrap::kGvcpCapEvent | Bootstrap::kGvcpCapEventData))) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Device supports no message channel.");
        return GX_E_NO_MESSAGE_CHANNEL;
    }
    sockaddr_in address;
    std::memcpy(&address, destination, sizeof address);
    const uint32_t addresses[] = {Bootstrap::kMessageChannelDestination, Bootstrap::kMessageChannelTransmissionTimeout,
                                  Bootstrap::kMessageChannelRetryCount, Bootstrap::kMessageChannelPort};
    // Only the low 16 bits of the retry count are written; for example, 0x12345 becomes 0x2345.
    const uint32_t values[] = {ntohl(address.sin_addr.s_addr), transmissionTimeoutMs, retryCount & 0xFFFFu,
                               ntohs(address.sin_port)};
    const GxStatus status = connection_.WriteRegisters(addresses, values, 4);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to write message channel registers. Status = 0x%08X.",
                 static_cast<unsigned>(status));
    return status;
}

GxStatus CControlChannel::CloseMessageChannel() {
    const GxStatus status = WriteRegister(Bootstrap::kMessageChannelPort, 0);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Failed to set port register of message channel to zero. Status = 0x%08X.",
                 static_cast<unsigned>(status));
    return status;
}

// The adapter address handed to the guard is the one the connected socket actually uses, as the
// kernel reports it.
void CControlChannel::StartGuard() {
    sockaddr_in local{};
    GxStatus status = connection_.GetSocket().GetSockName(&local);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to get local address. 0x%08X. %s",
                 static_cast<unsigned>(status), "Device will not be guarded.");
        return;
    }
    std::lock_guard<std::mutex> lock(guardMutex_);
    status = StartConnectionGuard(guard_, &connection_.DeviceAddress(), &local);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to start guard. 0x%08X. %s",
                 static_cast<unsigned>(status), "Device will not be guarded.");
}

GxStatus CControlChannel::StopGuard() {
    std::lock_guard<std::mutex> lock(guardMutex_);
    return StopConnectionGuard(guard_);
}

void CControlChannel::DetachGuard() {
    std::lock_guard<std::mutex> lock(guardMutex_);
    DetachConnectionGuard(guard_);
}

// 0 when no guard runs.
int64_t CControlChannel::GuardProcessId() {
    std::lock_guard<std::mutex> lock(guardMutex_);
    return guard_.processId;
}

}  // namespace GxImp

// The adapter argument is ignored. On every failure *channel stays null. The channel is
// reference-counted, so the unique_ptr's deleter drops the reference instead of deleting, and any
// early return drops the only reference.
GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* /*adapter*/, uint32_t access,
                              uint32_t heartbeatTimeoutMs, bool guardEnable, Gx::ControlChannel** channel) {
    if (!channel)
        return GX_E_INVALID_PARAMETER;
    *channel = nullptr;
    std::unique_ptr<GxImp::CControlChannel, void (*)(GxImp::CControlChannel*)> made(
        new (std::nothrow) GxImp::CControlChannel, [](GxImp::CControlChannel* c) { c->DropReference(); });
    if (!made)
        return GX_E_HEADER_INCOMPLETE;
    GxStatus status = made->StoreInitialHeartbeatTimeout(heartbeatTimeoutMs);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Failed to set heartbeat timeout before opening channel. Status 0x%08X.",
                 static_cast<unsigned>(status));
        return status;
    }
    // Passed as a one-byte bool8 before Open, because Open decides from guardEnable_ whether to
    // start the guard.
    const uint8_t guard = guardEnable ? 1 : 0;
    made->SetProperty(Gx::kPropertyGuardEnable, &guard, sizeof guard);
    status = made->Open(device, access);
    // With the heartbeat running, this also writes the time-out into the camera's register when
    // the channel has control; the timer period stays what Open derived from the same value.
    if (status == GX_S_OK)
        status = made->SetHeartbeatTimeout(heartbeatTimeoutMs);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to open control channel. 0x%08X.",
                 static_cast<unsigned>(status));
        return status;
    }
    *channel = made.release();
    return GX_S_OK;
}

// Convenience overloads: the time-out defaults to 3000 ms where none is given, and the guard is
// enabled exactly when a debugger is attached at the moment of the open.
GxStatus GxOpenControlChannel(const sockaddr* device, uint32_t access, Gx::ControlChannel** channel) {
    return GxOpenControlChannel(device, nullptr, access, Gx::kDefaultHeartbeatTimeoutMs,
                                GxImp::Posix::IsDebuggerAttached(), channel);
}

GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* adapter, uint32_t access,
                              Gx::ControlChannel** channel) {
    return GxOpenControlChannel(device, adapter, access, Gx::kDefaultHeartbeatTimeoutMs,
                                GxImp::Posix::IsDebuggerAttached(), channel);
}

GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* adapter, uint32_t access,
                              uint32_t heartbeatTimeoutMs, Gx::ControlChannel** channel) {
    return GxOpenControlChannel(device, adapter, access, heartbeatTimeoutMs, GxImp::Posix::IsDebuggerAttached(),
                                channel);
}

GxStatus GxOpenControlChannel(const sockaddr* device, uint32_t access, uint32_t heartbeatTimeoutMs,
                              Gx::ControlChannel** channel) {
    return GxOpenControlChannel(device, nullptr, access, heartbeatTimeoutMs, GxImp::Posix::IsDebuggerAttached(),
                                channel);
}
