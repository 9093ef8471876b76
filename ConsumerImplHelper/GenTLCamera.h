// A camera of a GenTL producer as the viewer and the tool use it: the producer started
// once per process (load, GCInitLib, TLOpen, the first interface), cameras listed, opened
// with control access and closed, their three node maps, the acquisition steps, and a
// blocking continuous grab that another thread can stop.
//
// Every operation reports errors as GenICam exceptions: LogicalErrorException for a call in
// the wrong state, RuntimeException for a failed producer call, described by the
// operation's message and the calling thread's producer last error. Failures while
// closing are written to standard error, never raised, so a camera always ends closed.
#pragma once

#include "CameraInfo.h"
#include "CameraPort.h"
#include "GrabFinishedSignal.h"
#include "GrabResources.h"
#include "ProducerProxy.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>
#include <GenICam/GCSynch.h>
#include <gentl/GenTL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace GenTLConsumerImplHelper {

template <const char* ProducerName, class Proxy = CProducerProxy<ProducerName>>
class CGenTLCamera {
public:
    using GrabCallback = std::function<bool(GrabResult, std::vector<PartInfo>)>;

    CGenTLCamera() : remoteDevicePort_(this), deviceModulePort_(this), dataStreamPort_(this) {}
    CGenTLCamera(const CGenTLCamera&) = delete;
    CGenTLCamera& operator=(const CGenTLCamera&) = delete;

    virtual void Open(const CameraInfo& info);
    virtual void OpenById(const std::string& deviceId);
    virtual void OpenByInfoField(CameraInfoField field, const std::string& value);
    virtual ~CGenTLCamera();

    // ---- Producer start and stop (one set of state per producer name) ----
    static Proxy& ProducerProxy() { return proxy_; }
    static bool IsProducerInitialized() { return proxy_.isInitialized; }
    static bool IsTLOpen() { return IsProducerInitialized() && tl_ != nullptr; }
    static bool IsInterfaceOpen() { return IsTLOpen() && interface_ != nullptr; }
    static TL_HANDLE GetTLHandle() { return tl_; }
    static IF_HANDLE GetInterfaceHandle() { return interface_; }

    static void InitProducer();
    static void TerminateProducer();
    static void OpenTL();
    static void OpenInterface();
    static void CloseInterface();
    static void CloseTL();

    // ---- Listing ----
    static std::list<CameraInfo> EnumerateCameras();
    static CameraInfo CreateCameraInfo(const std::string& deviceId);
    static std::string GetDeviceInfoString(const char* deviceId, DEVICE_INFO_CMD command);

    // ---- Open and close ----
    void OpenFirstCamera();
    void Close();
    bool IsOpen() const;
    bool IsConnected();
    CameraInfo GetCameraInfo() const;
    DEV_HANDLE GetDeviceHandle() const;
    PORT_HANDLE GetRemoteDevicePortHandle() const;
    DS_HANDLE GetDataStreamHandle() const;

    // ---- Node maps and features ----
    GenApi::INodeMap* GetDeviceNodeMap() const;
    GenApi::INodeMap* GetDeviceModuleNodeMap() const;
    GenApi::INodeMap* GetDataStreamNodeMap() const;
    GenApi::INode* GetNode(const char* name) const { return GetDeviceNodeMap()->GetNode(name); }
    template <class FeaturePtr>
    FeaturePtr GetFeature(GenApi::INodeMap* nodeMap, const std::string& name, GenApi::EAccessMode required) const;

    template <class Listener>
    void RegisterRemovalCallback(Listener* listener, void (Listener::*function)(CGenTLCamera&));
    void DeregisterRemovalCallback();

    // ---- Acquisition steps ----
    void SetBufferAllocator(BufferAllocator* allocator, bool owned);
    void PrepareAcquisition(size_t bufferCount);
    void QueueBufferAt(size_t index);
    void QueueBuffer(BUFFER_HANDLE buffer);
    void StartAcquisition();
    void ExecuteAcquisitionStart();
    void ExecuteAcquisitionStop();
    void StopAcquisition();
    void FinishAcquisition();

    // ---- Continuous grabbing ----
    template <class T>
    void GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, T& value) const;
    void GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t partIndex, BUFFER_PART_INFO_CMD command,
                           uint64_t& value) const;
    void GetBufferParts(const GrabResult& result, std::vector<PartInfo>& parts) const;
    void GrabContinuous(size_t bufferCount, uint32_t timeoutMs, GrabCallback callback);
    template <class Listener>
    void GrabContinuous(size_t bufferCount, uint32_t timeoutMs, Listener* listener,
                        bool (Listener::*function)(GrabResult, std::vector<PartInfo>));
    // From another thread than the grab loop's: ends the wait and returns once the loop
    // has cleaned up.
    void StopGrabbing();

private:
    using Port = Internal::CPort<ProducerName, Proxy>;
    using Resources = GrabResources<CGenTLCamera>;
    using Lock = std::unique_lock<GenICam::CLock>;

    static constexpr uint32_t kOpen = 1;
    static constexpr uint32_t kAcquisitionPrepared = 2;
    static constexpr uint32_t kGrabbing = 4;

    void CheckProducer() const;
    void CheckProducerAndOpen() const;
    void CheckPrepared() const;
    void OpenPortsAndStream();
    void LoadNodeMap(GenApi::CNodeMapRef& nodeMap, Port& port, PORT_HANDLE handle, const char* portName,
                     const char* failure);
    void Undo(Resources& resources);
    void EndGrab();
    size_t FindBuffer(BUFFER_HANDLE buffer) const;

    // Asks a producer for an ID text: first into a buffer of `initialSize`, once more at
    // the size it reports when that was too small.
    template <class Query>
    static GC_ERROR QueryText(size_t initialSize, std::string& text, Query query);
    [[noreturn]] static void ThrowProducerError(const std::string& message);

    static Proxy proxy_;
    static TL_HANDLE tl_;
    static IF_HANDLE interface_;
    static std::set<CGenTLCamera*> openCameras_;

    CameraInfo cameraInfo_;
    DEV_HANDLE device_ = nullptr;
    PORT_HANDLE remoteDevicePortHandle_ = nullptr;
    DS_HANDLE dataStream_ = nullptr;
    GenApi::CNodeMapRef deviceModuleNodeMap_{"Device"};
    GenApi::CNodeMapRef remoteDeviceNodeMap_{"Device"};
    GenApi::CNodeMapRef dataStreamNodeMap_{"Device"};
    std::atomic<uint32_t> flags_{0};
    Port remoteDevicePort_;
    Port deviceModulePort_;
    Port dataStreamPort_;
    BufferAllocator* allocator_ = nullptr;
    std::unique_ptr<Resources> grabResources_;
    bool allocatorOwned_ = false;
    std::unique_ptr<Callback> removalCallback_;
    mutable GenICam::CLock lock_;
    Internal::GrabFinishedSignal grabFinished_;
};

template <const char* N, class P>
P CGenTLCamera<N, P>::proxy_;
template <const char* N, class P>
TL_HANDLE CGenTLCamera<N, P>::tl_ = nullptr;
template <const char* N, class P>
IF_HANDLE CGenTLCamera<N, P>::interface_ = nullptr;
template <const char* N, class P>
std::set<CGenTLCamera<N, P>*> CGenTLCamera<N, P>::openCameras_;

// The camera types of the viewer and the tool, and of the tool's generic-producer option.
class CNivraCameraT : public CGenTLCamera<NivraVeldoProducerName> {
public:
    ~CNivraCameraT() override = default;
};
class CGEVCamera : public CGenTLCamera<GEVProducerName> {
public:
    ~CGEVCamera() override = default;
};

template <const char* ProducerName, class Proxy = CProducerProxy<ProducerName>>
void InitProducer() {
    CGenTLCamera<ProducerName, Proxy>::InitProducer();
}
template <const char* ProducerName, class Proxy = CProducerProxy<ProducerName>>
void TerminateProducer() {
    CGenTLCamera<ProducerName, Proxy>::TerminateProducer();
}

// =====================================================================================
// Producer start and stop

template <const char* N, class P>
void CGenTLCamera<N, P>::ThrowProducerError(const std::string& message) {
    GENICAM_THROW(RuntimeException, "%s", proxy_.GetLastErrorText(message.c_str()).c_str());
}

template <const char* N, class P>
template <class Query>
GC_ERROR CGenTLCamera<N, P>::QueryText(size_t initialSize, std::string& text, Query query) {
    std::vector<char> buffer(initialSize, '\0');
    size_t size = buffer.size();
    GC_ERROR result = query(buffer.data(), &size);
    if ((result == GC_ERR_BUFFER_TOO_SMALL || size > buffer.size()) && size > 0 && size <= Internal::kMaxTextSize) {
        buffer.assign(size, '\0');
        result = query(buffer.data(), &size);
    }
    if (result == GC_ERR_SUCCESS)
        text = Internal::BoundedText(buffer);
    return result;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::InitProducer() {
    if (IsProducerInitialized())
        GENICAM_THROW(LogicalErrorException, "GenTL producer is already initialized.");
    proxy_.Init(N);
    std::atexit(&CGenTLCamera::TerminateProducer);
    if (!IsTLOpen())
        OpenTL();
    OpenInterface();
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenTL() {
    if (IsTLOpen())
        GENICAM_THROW(LogicalErrorException, "TL cannot be opened twice.");
    TL_HANDLE handle = nullptr;
    if (proxy_.TLOpen(&handle) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to open the transport layer");
    tl_ = handle;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenInterface() {
    if (IsInterfaceOpen())
        GENICAM_THROW(LogicalErrorException, "Interface cannot be opened twice.");
    bool8_t changed = 0;
    if (proxy_.TLUpdateInterfaceList(tl_, &changed, 100) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to update the interface list");
    uint32_t count = 0;
    if (proxy_.TLGetNumInterfaces(tl_, &count) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get number of interfaces");
    if (count == 0)
        ThrowProducerError("The producer doesn't provide any interfaces");
    std::string id;
    if (QueryText(Internal::kTextBufferSize, id,
                  [](char* buffer, size_t* size) { return proxy_.TLGetInterfaceID(tl_, 0, buffer, size); }) !=
        GC_ERR_SUCCESS)
        ThrowProducerError("Failed to retrieve the interface ID");
    IF_HANDLE handle = nullptr;
    if (proxy_.TLOpenInterface(tl_, id.c_str(), &handle) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to open the interface");
    interface_ = handle;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::CloseInterface() {
    if (!IsTLOpen())
        GENICAM_THROW(LogicalErrorException, "TL is not open.");
    if (!interface_)
        GENICAM_THROW(LogicalErrorException, "Interface is not open.");
    const GC_ERROR result = proxy_.IFClose(interface_);
    interface_ = nullptr;
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to close the interface");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::CloseTL() {
    if (!IsTLOpen())
        GENICAM_THROW(LogicalErrorException, "TL is not open.");
    const GC_ERROR result = proxy_.TLClose(tl_);
    tl_ = nullptr;
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to close the transport layer");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::TerminateProducer() {
    if (!IsProducerInitialized())
        return;
    if (!openCameras_.empty()) {
        const std::set<CGenTLCamera*> cameras = openCameras_;
        for (CGenTLCamera* camera : cameras)
            camera->Close();
        openCameras_.clear();
    }
    if (IsInterfaceOpen()) {
        try {
            CloseInterface();
        } catch (const GenICam::GenericException& e) {
            std::cerr << "Exception in TerminateProducer(): " << e.GetDescription() << std::endl;
        }
    }
    if (IsTLOpen()) {
        try {
            CloseTL();
        } catch (const GenICam::GenericException& e) {
            std::cerr << "Exception in TerminateProducer():" << e.GetDescription() << std::endl;
        }
    }
    if (proxy_.GCCloseLib) {
        const GC_ERROR result = proxy_.GCCloseLib();
        if (result != GC_ERR_SUCCESS)
            std::cerr << "Failed to call GCCloseLib():" << result << std::endl;
    }
    proxy_.isInitialized = false;
}

// =====================================================================================
// Listing

template <const char* N, class P>
std::list<CameraInfo> CGenTLCamera<N, P>::EnumerateCameras() {
    if (!IsProducerInitialized())
        GENICAM_THROW(LogicalErrorException, "GenTL producer must be initialized first.");
    bool8_t changed = 0;
    if (proxy_.IFUpdateDeviceList(interface_, &changed, 100) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to update device list");
    uint32_t count = 0;
    if (proxy_.IFGetNumDevices(interface_, &count) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to retrieve the number of devices");
    std::list<CameraInfo> cameras;
    for (uint32_t index = 0; index < count; ++index) {
        std::string id;
        const GC_ERROR result = QueryText(Internal::kTextBufferSize, id, [index](char* buffer, size_t* size) {
            return proxy_.IFGetDeviceID(interface_, index, buffer, size);
        });
        if (result != GC_ERR_SUCCESS) {
            std::cerr << "Failed to retrieve device ID for device " << index << proxy_.GetLastErrorText("")
                      << std::endl;
            continue;
        }
        cameras.push_back(CreateCameraInfo(id));
    }
    // std::list::sort is stable: equal serial numbers keep the producer's order.
    cameras.sort([](const CameraInfo& a, const CameraInfo& b) { return a.serialNumber < b.serialNumber; });
    return cameras;
}

template <const char* N, class P>
CameraInfo CGenTLCamera<N, P>::CreateCameraInfo(const std::string& deviceId) {
    CameraInfo info;
    info.deviceId = deviceId;
    info.displayName = GetDeviceInfoString(deviceId.c_str(), DEVICE_INFO_DISPLAYNAME);
    info.modelName = GetDeviceInfoString(deviceId.c_str(), DEVICE_INFO_MODEL);
    info.serialNumber = GetDeviceInfoString(deviceId.c_str(), DEVICE_INFO_SERIAL_NUMBER);
    info.userDefinedName = GetDeviceInfoString(deviceId.c_str(), DEVICE_INFO_USER_DEFINED_NAME);
    info.ipAddress = GetDeviceInfoString(deviceId.c_str(), DEVICE_INFO_KORVEL_IPADDR);
    return info;
}

template <const char* N, class P>
std::string CGenTLCamera<N, P>::GetDeviceInfoString(const char* deviceId, DEVICE_INFO_CMD command) {
    if (!IsProducerInitialized())
        GENICAM_THROW(LogicalErrorException, "GenTL producer must be initialized first.");
    // The last byte stays free for the terminating zero, whatever size comes back.
    std::vector<char> buffer(Internal::kTextBufferSize, '\0');
    size_t size = buffer.size() - 1;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    GC_ERROR result = proxy_.IFGetDeviceInfo(interface_, deviceId, command, &type, buffer.data(), &size);
    if ((result == GC_ERR_BUFFER_TOO_SMALL || size > buffer.size() - 1) && size <= Internal::kMaxTextSize) {
        buffer.assign(size + 1, '\0');
        result = proxy_.IFGetDeviceInfo(interface_, deviceId, command, &type, buffer.data(), &size);
    }
    if (result != GC_ERR_SUCCESS)
        return "<not available>";
    buffer[std::min(size, buffer.size() - 1)] = '\0';
    return Internal::BoundedText(buffer);
}

// =====================================================================================
// Open and close

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckProducer() const {
    if (!IsProducerInitialized())
        GENICAM_THROW(LogicalErrorException, "GenTL producer must be initialized first.");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckProducerAndOpen() const {
    CheckProducer();
    if (flags_ == 0)
        GENICAM_THROW(LogicalErrorException, "Camera must be opened first.");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::Open(const CameraInfo& info) {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (IsOpen())
        GENICAM_THROW(LogicalErrorException, "Device is already open.");
    if (info.deviceId == "N/A")
        GENICAM_THROW(RuntimeException, "Specified device not found or invalid camera info.");
    cameraInfo_ = info;
    DEV_HANDLE device = nullptr;
    const GC_ERROR result = proxy_.IFOpenDevice(interface_, info.deviceId.c_str(), DEVICE_ACCESS_CONTROL, &device);
    if (result == GC_ERR_ACCESS_DENIED)
        GENICAM_THROW(RuntimeException, "Failed to open device: The device is controlled by another application.");
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to open device");
    device_ = device;
    openCameras_.insert(this);
    flags_ = kOpen;
    try {
        OpenPortsAndStream();
    } catch (...) {
        try {
            Close();
        } catch (const GenICam::GenericException&) {
        }
        throw;
    }
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenPortsAndStream() {
    PORT_HANDLE port = nullptr;
    if (proxy_.DevGetPort(device_, &port) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to retrieve port from producer");
    remoteDevicePortHandle_ = port;
    LoadNodeMap(remoteDeviceNodeMap_, remoteDevicePort_, remoteDevicePortHandle_, nullptr,
                "Failed to create node map from device XML: ");
    LoadNodeMap(deviceModuleNodeMap_, deviceModulePort_, device_, "DevicePort",
                "Failed to create node map from device module XML: ");

    uint32_t streamCount = 0;
    if (proxy_.DevGetNumDataStreams(device_, &streamCount) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to retrieve the number of data streams");
    if (streamCount == 0)
        GENICAM_THROW(RuntimeException, "Device doesn't provide a data stream.");
    std::string streamId;
    const DEV_HANDLE device = device_;
    if (QueryText(512, streamId, [device](char* buffer, size_t* size) {
            return proxy_.DevGetDataStreamID(device, 0, buffer, size);
        }) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get the ID of the first data stream");
    DS_HANDLE stream = nullptr;
    if (proxy_.DevOpenDataStream(device_, streamId.c_str(), &stream) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to open the first data stream");
    dataStream_ = stream;
    LoadNodeMap(dataStreamNodeMap_, dataStreamPort_, dataStream_, "StreamPort",
                "Failed to create node map from data stream XML: ");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::LoadNodeMap(GenApi::CNodeMapRef& nodeMap, Port& port, PORT_HANDLE handle,
                                     const char* portName, const char* failure) {
    bool zipped = false;
    const std::vector<char> document = proxy_.RetrieveXml(handle, &zipped);
    try {
        if (zipped)
            nodeMap._LoadXMLFromZIPData(document.data(), document.size());
        else
            nodeMap._LoadXMLFromString(GenICam::gcstring(Internal::BoundedText(document)));
        port.Attach(handle);
        if (portName)
            nodeMap._Connect(&port, portName);
        else
            nodeMap._Connect(&port);
    } catch (const GenICam::GenericException& e) {
        const std::string text = failure + std::string(e.GetDescription());
        throw GenICam::GenericException(text.c_str(), __FILE__, __LINE__);
    }
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenById(const std::string& deviceId) {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (IsOpen())
        GENICAM_THROW(LogicalErrorException, "Device is already open.");
    Open(CreateCameraInfo(deviceId));
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenByInfoField(CameraInfoField field, const std::string& value) {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (IsOpen())
        GENICAM_THROW(LogicalErrorException, "Device is already open.");
    for (const CameraInfo& info : EnumerateCameras()) {
        if (CameraInfoFieldValue(info, field) == value) {
            Open(info);
            return;
        }
    }
    Open(CameraInfo());
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenFirstCamera() {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (IsOpen())
        GENICAM_THROW(LogicalErrorException, "Device is already open.");
    const std::list<CameraInfo> cameras = EnumerateCameras();
    if (cameras.empty())
        GENICAM_THROW(RuntimeException, "No cameras found.");
    Open(cameras.front());
}

template <const char* N, class P>
void CGenTLCamera<N, P>::Close() {
    Lock guard(lock_);
    CheckProducer();
    if (!IsOpen()) {
        // Nothing to take down: a closed camera holds no handle.
        std::cerr << "Close(): Device is not open." << std::endl;
        return;
    }
    if (flags_ & kGrabbing) {
        guard.unlock();
        StopGrabbing();
        guard.lock();
    }
    if (flags_ & kAcquisitionPrepared)
        FinishAcquisition();
    remoteDevicePortHandle_ = nullptr;
    remoteDeviceNodeMap_._Destroy();
    deviceModuleNodeMap_._Destroy();
    dataStreamNodeMap_._Destroy();
    if (dataStream_) {
        if (proxy_.DSClose(dataStream_) != GC_ERR_SUCCESS)
            std::cerr << proxy_.GetErrorText("Failed to close the data stream") << std::endl;
        dataStream_ = nullptr;
    }
    const GC_ERROR result = proxy_.DevClose(device_);
    openCameras_.erase(this);
    device_ = nullptr;
    flags_ = 0;
    if (result != GC_ERR_SUCCESS)
        std::cerr << proxy_.GetErrorText("Failed to close device") << std::endl;
}

template <const char* N, class P>
bool CGenTLCamera<N, P>::IsOpen() const {
    GenICam::AutoLock guard(lock_);
    return IsProducerInitialized() && flags_ != 0;
}

template <const char* N, class P>
bool CGenTLCamera<N, P>::IsConnected() {
    GenICam::AutoLock guard(lock_);
    if (!IsOpen())
        return false;
    if (remoteDevicePort_.IsRemoved())
        return false;
    try {
        GenApi::CValuePtr temperature(remoteDeviceNodeMap_._GetNode("DeviceTemperature"));
        if (temperature->GetNode()->GetCachingMode() != GenApi::NoCache)
            temperature->GetNode()->InvalidateNode();
        temperature->ToString(false, false);
        return true;
    } catch (const GenICam::GenericException&) {
        return !remoteDevicePort_.IsRemoved();
    }
}

template <const char* N, class P>
CameraInfo CGenTLCamera<N, P>::GetCameraInfo() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return cameraInfo_;
}

template <const char* N, class P>
DEV_HANDLE CGenTLCamera<N, P>::GetDeviceHandle() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return device_;
}

template <const char* N, class P>
PORT_HANDLE CGenTLCamera<N, P>::GetRemoteDevicePortHandle() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return remoteDevicePortHandle_;
}

template <const char* N, class P>
DS_HANDLE CGenTLCamera<N, P>::GetDataStreamHandle() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return dataStream_;
}

template <const char* N, class P>
CGenTLCamera<N, P>::~CGenTLCamera() {
    try {
        if (removalCallback_)
            DeregisterRemovalCallback();
        if (IsProducerInitialized() && IsOpen())
            Close();
    } catch (const GenICam::GenericException& e) {
        std::cerr << "Caught exception in ~CGenTLCamera(): " << e.GetDescription() << std::endl;
    }
    if (allocatorOwned_ && allocator_)
        allocator_->Release();
    allocator_ = nullptr;
    allocatorOwned_ = false;
    if (grabResources_) {
        std::unique_ptr<Resources> resources = std::move(grabResources_);
        Undo(*resources);
    }
}

// =====================================================================================
// Node maps and features

template <const char* N, class P>
GenApi::INodeMap* CGenTLCamera<N, P>::GetDeviceNodeMap() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return remoteDeviceNodeMap_._GetNodeMap();
}

template <const char* N, class P>
GenApi::INodeMap* CGenTLCamera<N, P>::GetDeviceModuleNodeMap() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return deviceModuleNodeMap_._GetNodeMap();
}

template <const char* N, class P>
GenApi::INodeMap* CGenTLCamera<N, P>::GetDataStreamNodeMap() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    return dataStreamNodeMap_._GetNodeMap();
}

template <const char* N, class P>
template <class FeaturePtr>
FeaturePtr CGenTLCamera<N, P>::GetFeature(GenApi::INodeMap* nodeMap, const std::string& name,
                                          GenApi::EAccessMode required) const {
    if (!nodeMap)
        GENICAM_THROW(InvalidArgumentException, "Invalid argument. Node map must not be null.");
    GenApi::CValuePtr value(nodeMap->GetNode(name.c_str()));
    const GenApi::EAccessMode mode = value ? value->GetAccessMode() : GenApi::NI;
    if (mode == GenApi::NI)
        GENICAM_THROW(InvalidArgumentException, "[%s] '%s' feature is not supported.",
                      GetCameraInfo().displayName.c_str(), name.c_str());
    if (mode == GenApi::NA)
        GENICAM_THROW(AccessException, "[%s] '%s' feature is not available.", GetCameraInfo().displayName.c_str(),
                      name.c_str());
    FeaturePtr feature(value);
    if (!feature)
        GENICAM_THROW(RuntimeException, "[%s] '%s' feature is not of requested type.",
                      GetCameraInfo().displayName.c_str(), name.c_str());
    if ((required == GenApi::RO || required == GenApi::RW) && !GenApi::IsReadable(mode))
        GENICAM_THROW(AccessException, "[%s] '%s' feature is not readable.", GetCameraInfo().displayName.c_str(),
                      name.c_str());
    if ((required == GenApi::WO || required == GenApi::RW) && !GenApi::IsWritable(mode))
        GENICAM_THROW(AccessException, "[%s] '%s' feature is not writable.", GetCameraInfo().displayName.c_str(),
                      name.c_str());
    return feature;
}

template <const char* N, class P>
template <class Listener>
void CGenTLCamera<N, P>::RegisterRemovalCallback(Listener* listener, void (Listener::*function)(CGenTLCamera&)) {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (removalCallback_)
        DeregisterRemovalCallback();
    if (!listener)
        return;
    removalCallback_ = std::make_unique<RemovalCallbackT<Listener, CGenTLCamera>>(listener, function, this);
    remoteDevicePort_.SetRemovalCallback(removalCallback_.get());
}

template <const char* N, class P>
void CGenTLCamera<N, P>::DeregisterRemovalCallback() {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    remoteDevicePort_.SetRemovalCallback(nullptr);
    removalCallback_.reset();
}

// =====================================================================================
// Acquisition steps

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckPrepared() const {
    CheckProducerAndOpen();
    if (!(flags_ & kAcquisitionPrepared))
        GENICAM_THROW(LogicalErrorException, "Acquisition must be prepared first.");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::SetBufferAllocator(BufferAllocator* allocator, bool owned) {
    GenICam::AutoLock guard(lock_);
    if (flags_ & kAcquisitionPrepared)
        GENICAM_THROW(LogicalErrorException, "Acquisition already prepared. Call FinishAcquisition() first.");
    if (allocatorOwned_ && allocator_)
        allocator_->Release();
    allocator_ = allocator;
    allocatorOwned_ = owned;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::PrepareAcquisition(size_t bufferCount) {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    if (flags_ & kAcquisitionPrepared)
        GENICAM_THROW(LogicalErrorException, "Acquisition already prepared. Call FinishAcquisition() first.");
    if (!allocator_)
        SetBufferAllocator(std::make_unique<HeapAllocator>().release(), true);
    auto resources = std::make_unique<Resources>(this, allocator_, bufferCount);
    try {
        GenApi::CIntegerPtr payloadSize(remoteDeviceNodeMap_._GetNode("PayloadSize"));
        if (!payloadSize)
            GENICAM_THROW(RuntimeException, "Failed to grab images: Camera doesn't provide payload size parameter.");
        if (!GenApi::IsReadable(payloadSize->GetAccessMode()))
            GENICAM_THROW(RuntimeException, "Failed to grab image. Camera's payload size is not readable.");
        resources->progress = ProgressAllocating;
        const int64_t size = payloadSize->GetValue(false, false);
        if (size < 0)
            GENICAM_THROW(RuntimeException, "Failed to grab images: Camera reports a negative payload size.");
        for (auto& buffer : resources->buffers)
            buffer.memory = resources->allocator->Allocate(static_cast<size_t>(size));
        resources->progress = ProgressAnnouncing;
        for (auto& buffer : resources->buffers) {
            BUFFER_HANDLE handle = nullptr;
            if (proxy_.DSAnnounceBuffer(dataStream_, buffer.memory, static_cast<size_t>(size), nullptr, &handle) !=
                GC_ERR_SUCCESS)
                ThrowProducerError("Failed to announce buffer");
            buffer.handle = handle;
        }
        EVENT_HANDLE event = nullptr;
        if (proxy_.GCRegisterEvent(dataStream_, EVENT_NEW_BUFFER, &event) != GC_ERR_SUCCESS)
            ThrowProducerError("Failed to register new buffer event");
        resources->newBufferEvent = event;
        resources->progress = ProgressEventRegistered;
    } catch (...) {
        Undo(*resources);
        throw;
    }
    grabResources_ = std::move(resources);
    flags_ |= kAcquisitionPrepared;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::QueueBufferAt(size_t index) {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    Resources& resources = *grabResources_;
    if (index >= resources.buffers.size())
        GENICAM_THROW(LogicalErrorException, "Invalid buffer index passed to QueueBufferAt");
    if (!resources.finishing && resources.progress <= ProgressEventRegistered)
        resources.progress = ProgressQueued;
    if (proxy_.DSQueueBuffer(dataStream_, resources.buffers[index].handle) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to queue buffer");
    resources.buffers[index].queued = true;
}

template <const char* N, class P>
size_t CGenTLCamera<N, P>::FindBuffer(BUFFER_HANDLE buffer) const {
    const auto& buffers = grabResources_->buffers;
    for (size_t index = 0; index < buffers.size(); ++index)
        if (buffers[index].handle == buffer)
            return index;
    GENICAM_THROW(LogicalErrorException, "Invalid handle passed to QueueBuffer");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::QueueBuffer(BUFFER_HANDLE buffer) {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    QueueBufferAt(FindBuffer(buffer));
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StartAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    GenApi::CIntegerPtr locked(remoteDeviceNodeMap_._GetNode("TLParamsLocked"));
    if (locked && GenApi::IsWritable(locked->GetAccessMode()))
        locked->SetValue(1, true);
    if (proxy_.DSStartAcquisition(dataStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to start the acquisition (DSStartAcquisition failed)");
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressStreamStarted;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::ExecuteAcquisitionStart() {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    GenApi::CCommandPtr command(remoteDeviceNodeMap_._GetNode("AcquisitionStart"));
    command->Execute(true);
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressCameraAcquiring;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::ExecuteAcquisitionStop() {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    GenApi::CCommandPtr command(remoteDeviceNodeMap_._GetNode("AcquisitionStop"));
    command->Execute(true);
    if (grabResources_ && !grabResources_->finishing && grabResources_->progress > ProgressStreamStarted)
        grabResources_->progress = ProgressStreamStarted;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StopAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    const GC_ERROR result = proxy_.DSStopAcquisition(dataStream_, ACQ_STOP_FLAGS_DEFAULT);
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressQueued;
    GenApi::CIntegerPtr locked(remoteDeviceNodeMap_._GetNode("TLParamsLocked"));
    if (locked && GenApi::IsWritable(locked->GetAccessMode()))
        locked->SetValue(0, true);
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to stop the acquisition (DSStopAcquisition failed)");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::FinishAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    std::unique_ptr<Resources> resources = std::move(grabResources_);
    if (resources)
        Undo(*resources);
    flags_ &= ~kAcquisitionPrepared;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::Undo(Resources& resources) {
    resources.finishing = true;
    if (resources.progress > ProgressStreamStarted) {
        try {
            ExecuteAcquisitionStop();
        } catch (const GenICam::GenericException&) {
        }
    }
    if (resources.progress > ProgressQueued) {
        try {
            StopAcquisition();
        } catch (const GenICam::GenericException&) {
        }
    }
    if (resources.progress > ProgressAnnouncing) {
        if (resources.newBufferEvent) {
            proxy_.GCUnregisterEvent(dataStream_, EVENT_NEW_BUFFER);
            resources.newBufferEvent = nullptr;
        }
        if (resources.progress > ProgressEventRegistered)
            proxy_.DSFlushQueue(dataStream_, ACQ_QUEUE_ALL_DISCARD);
    }
    if (resources.progress > ProgressAllocating) {
        for (auto& buffer : resources.buffers) {
            if (!buffer.handle)
                continue;
            void* memory = nullptr;
            void* privateData = nullptr;
            proxy_.DSRevokeBuffer(dataStream_, buffer.handle, &memory, &privateData);
            buffer.handle = nullptr;
            buffer.queued = false;
        }
    }
    if (resources.progress > ProgressCreated && resources.allocator) {
        for (auto& buffer : resources.buffers) {
            if (!buffer.memory)
                continue;
            void* memory = buffer.memory;
            buffer.memory = nullptr;
            resources.allocator->Free(memory);
        }
    }
    resources.progress = ProgressCreated;
    resources.buffers.clear();
}

// =====================================================================================
// Continuous grabbing

template <const char* N, class P>
template <class T>
void CGenTLCamera<N, P>::GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, T& value) const {
    CheckProducer();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof(T);
    if (proxy_.DSGetBufferInfo(dataStream_, buffer, command, &type, &value, &size) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get buffer info (cmd=" + std::to_string(command) + ")");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t partIndex, BUFFER_PART_INFO_CMD command,
                                           uint64_t& value) const {
    CheckProducer();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    const GC_ERROR result = proxy_.DSGetBufferPartInfo(dataStream_, buffer, partIndex, command, &type, &value, &size);
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get buffer part info (cmd=" + std::to_string(command) +
                           ", partIdx=" + std::to_string(partIndex) + ", status=" + std::to_string(result) + ")");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GetBufferParts(const GrabResult& result, std::vector<PartInfo>& parts) const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    parts.clear();
    if (result.payloadType != PAYLOAD_TYPE_MULTI_PART) {
        PartInfo part;
        part.base = result.base;
        part.dataSize = result.sizeFilled;
        part.dataFormat = result.pixelFormat;
        if (result.payloadType == PAYLOAD_TYPE_IMAGE) {
            part.partType = Intensity;
            GetBufferInfo(result.bufferHandle, BUFFER_INFO_WIDTH, part.width);
            GetBufferInfo(result.bufferHandle, BUFFER_INFO_HEIGHT, part.height);
        } else {
            part.partType = Other;
        }
        parts.push_back(part);
        return;
    }
    uint32_t count = 0;
    if (proxy_.DSGetNumBufferParts(dataStream_, result.bufferHandle, &count) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get number of buffer parts");
    parts.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        PartInfo& part = parts[index];
        uint64_t value = 0;
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_BASE, value);
        part.base = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_SIZE, value);
        part.dataSize = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_WIDTH, value);
        part.width = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_HEIGHT, value);
        part.height = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_XOFFSET, value);
        part.offsetX = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_YOFFSET, value);
        part.offsetY = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_FORMAT, part.dataFormat);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_PURPOSE_ID, part.dataPurposeId);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_TYPE, value);
        constexpr uint64_t kRgb8 = 0x02180014;
        switch (value) {
        case PART_DATATYPE_3D_IMAGE: part.partType = Range; break;
        case PART_DATATYPE_CONFIDENCE_MAP: part.partType = Confidence; break;
        case PART_DATATYPE_2D_IMAGE: part.partType = part.dataFormat == kRgb8 ? Range : Intensity; break;
        default: part.partType = Other; break;
        }
    }
}

template <const char* N, class P>
void CGenTLCamera<N, P>::EndGrab() {
    GenICam::AutoLock guard(lock_);
    // The grab may have been finished meanwhile (the producer shut down, say); the loop
    // still ends cleanly and the signal is raised.
    if (flags_ & kAcquisitionPrepared) {
        try {
            FinishAcquisition();
        } catch (const GenICam::GenericException& e) {
            std::cerr << "Failed to finish the acquisition after grabbing: " << e.GetDescription() << std::endl;
        }
    }
    flags_ &= ~kGrabbing;
    grabFinished_.Set();
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GrabContinuous(size_t bufferCount, uint32_t timeoutMs, GrabCallback callback) {
    Lock setup(lock_);
    CheckProducerAndOpen();
    if (flags_ & kGrabbing)
        GENICAM_THROW(LogicalErrorException, "Continuous grabbing already has been started. Stop it first.");
    PrepareAcquisition(bufferCount);
    // A signal a loop that ended by itself left behind would let the next StopGrabbing
    // return before this loop has cleaned up.
    grabFinished_.Clear();
    try {
        for (size_t index = 0; index < bufferCount; ++index)
            QueueBufferAt(index);
        StartAcquisition();
        ExecuteAcquisitionStart();
        flags_ |= kGrabbing;
    } catch (...) {
        EndGrab();
        throw;
    }
    const EVENT_HANDLE newBufferEvent = grabResources_->newBufferEvent;
    setup.unlock();

    try {
        for (;;) {
            GrabResult result;
            std::vector<PartInfo> parts;
            {
                GenICam::AutoLock guard(lock_);
                CheckProducerAndOpen();
            }
            unsigned char eventData[16] = {};
            size_t eventSize = sizeof eventData;
            const GC_ERROR wait =
                proxy_.EventGetData(newBufferEvent, eventData, &eventSize, static_cast<uint64_t>(timeoutMs));
            if (wait == GC_ERR_ABORT) {
                EndGrab();
                return;
            }
            if (wait == GC_ERR_TIMEOUT) {
                result.status = Timeout;
            } else if (wait != GC_ERR_SUCCESS) {
                result.status = Failed;
            } else {
                BUFFER_HANDLE buffer = nullptr;
                std::memcpy(&buffer, eventData, sizeof buffer);
                {
                    GenICam::AutoLock guard(lock_);
                    CheckPrepared();
                    grabResources_->buffers[FindBuffer(buffer)].queued = false;
                }
                result.bufferHandle = buffer;
                bool incomplete = false;
                GetBufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE, incomplete);
                if (incomplete) {
                    result.status = Failed;
                } else {
                    GetBufferInfo(buffer, BUFFER_INFO_PAYLOADTYPE, result.payloadType);
                    GetBufferInfo(buffer, BUFFER_INFO_SIZE_FILLED, result.sizeFilled);
                    if (result.payloadType == PAYLOAD_TYPE_IMAGE)
                        GetBufferInfo(buffer, BUFFER_INFO_PIXELFORMAT, result.pixelFormat);
                    GetBufferInfo(buffer, BUFFER_INFO_BASE, result.base);
                    GetBufferInfo(buffer, BUFFER_INFO_FRAMEID, result.frameId);
                    GetBufferInfo(buffer, BUFFER_INFO_TIMESTAMP, result.timestamp);
                    GetBufferParts(result, parts);
                }
            }
            if (!callback(result, parts)) {
                EndGrab();
                return;
            }
            // A failed wait delivered no buffer: there is nothing to queue again.
            if (result.status != Timeout && result.bufferHandle)
                QueueBuffer(result.bufferHandle);
        }
    } catch (...) {
        EndGrab();
        throw;
    }
}

template <const char* N, class P>
template <class Listener>
void CGenTLCamera<N, P>::GrabContinuous(size_t bufferCount, uint32_t timeoutMs, Listener* listener,
                                        bool (Listener::*function)(GrabResult, std::vector<PartInfo>)) {
    {
        GenICam::AutoLock guard(lock_);
        CheckProducerAndOpen();
        if (flags_ & kGrabbing)
            GENICAM_THROW(LogicalErrorException, "Continuous grabbing already has been started. Stop it first.");
    }
    if (!listener)
        GENICAM_THROW(InvalidArgumentException, "GrabContinuous(): Pointer to class instance must not be nullptr!");
    if (!function)
        GENICAM_THROW(InvalidArgumentException, "GrabContinuous(): Pointer to member function must not be nullptr!");
    GrabContinuous(bufferCount, timeoutMs, [listener, function](GrabResult result, std::vector<PartInfo> parts) {
        return (listener->*function)(std::move(result), std::move(parts));
    });
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StopGrabbing() {
    Lock guard(lock_);
    CheckProducerAndOpen();
    if (grabResources_ && grabResources_->newBufferEvent)
        proxy_.EventKill(grabResources_->newBufferEvent);
    if (flags_ & kGrabbing) {
        guard.unlock();
        grabFinished_.Wait();
        guard.lock();
        grabFinished_.Consume();
    }
    flags_ &= ~kGrabbing;
}

}  // namespace GenTLConsumerImplHelper
