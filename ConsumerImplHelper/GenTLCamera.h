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

}  // namespace GenTLConsumerImplHelper

#include "GenTLCameraProducerState.h"
#include "GenTLCameraOpenClose.h"
#include "GenTLCameraAcquisition.h"
#include "GenTLCameraGrab.h"
