// Opening and closing a camera, its three node maps and feature lookup.
// Part of the camera template; included only by GenTLCamera.h.
#pragma once

namespace GenTLConsumerImplHelper {

// ---- Open and close

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckProducer() const {
    // Most entry points below begin with this check, so they throw instead of calling into a
    // producer that InitProducer has not set up.
    if (!IsProducerInitialized())
        GENICAM_THROW(LogicalErrorException, "GenTL producer must be initialized first.");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckProducerAndOpen() const {
    CheckProducer();
    // A zero flags_ means closed: Open sets kOpen and Close resets it to zero, so any non-zero
    // value counts as open.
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
    // The device is requested with DEVICE_ACCESS_CONTROL; a device held by another application
    // answers GC_ERR_ACCESS_DENIED, which gets its own message instead of the producer's error
    // text.
    const GC_ERROR result = proxy_.IFOpenDevice(interface_, info.deviceId.c_str(), DEVICE_ACCESS_CONTROL, &device);
    if (result == GC_ERR_ACCESS_DENIED)
        GENICAM_THROW(RuntimeException, "Failed to open device: The device is controlled by another application.");
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to open device");
    // The handle, the openCameras_ entry and the kOpen flag are set before ports and stream are
    // opened, so that Close, which returns early for a closed camera, can take down a
    // half-finished open.
    device_ = device;
    openCameras_.insert(this);
    flags_ = kOpen;
    try {
        OpenPortsAndStream();
    } catch (...) {
        // Errors from this clean-up are swallowed so that the rethrow passes on the original
        // failure of OpenPortsAndStream.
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
    // The remote device map connects to the port from DevGetPort under the default name (null);
    // the device module and stream maps use the device and stream handles as ports, under
    // "DevicePort" and "StreamPort".
    LoadNodeMap(remoteDeviceNodeMap_, remoteDevicePort_, remoteDevicePortHandle_, nullptr,
                "Failed to create node map from device XML: ");
    LoadNodeMap(deviceModuleNodeMap_, deviceModulePort_, device_, "DevicePort",
                "Failed to create node map from device module XML: ");

    uint32_t streamCount = 0;
    if (proxy_.DevGetNumDataStreams(device_, &streamCount) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to retrieve the number of data streams");
    // A device without streams is refused, since only stream 0 is ever opened and given a node
    // map.
    if (streamCount == 0)
        GENICAM_THROW(RuntimeException, "Device doesn't provide a data stream.");
    std::string streamId;
    // The device handle is copied into the lambda, while proxy_ is static and needs no capture;
    // the ID query starts with 512 bytes and may grow once inside QueryText.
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
    // RetrieveXml runs outside the try block, so its errors reach the caller without the failure
    // prefix; only loading and connecting errors are rewrapped.
    const std::vector<char> document = proxy_.RetrieveXml(handle, &zipped);
    try {
        // The zipped flag comes from the URL's file extension; a plain document is cut at its
        // first zero byte, and RetrieveXml appends one after the data.
        if (zipped)
            nodeMap._LoadXMLFromZIPData(document.data(), document.size());
        else
            nodeMap._LoadXMLFromString(GenICam::gcstring(Internal::BoundedText(document)));
        // The port is attached to its GenTL handle before _Connect, so the node map is connected
        // to a port that can already reach the producer.
        port.Attach(handle);
        if (portName)
            nodeMap._Connect(&port, portName);
        else
            nodeMap._Connect(&port);
    } catch (const GenICam::GenericException& e) {
        // The GenApi description follows the caller's prefix, e.g. "Failed to create node map from
        // device XML: " plus the parser's text.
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
    // CreateCameraInfo only queries descriptive fields for the ID; whether the device exists is
    // decided by IFOpenDevice inside Open.
    Open(CreateCameraInfo(deviceId));
}

template <const char* N, class P>
void CGenTLCamera<N, P>::OpenByInfoField(CameraInfoField field, const std::string& value) {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    if (IsOpen())
        GENICAM_THROW(LogicalErrorException, "Device is already open.");
    // Cameras are tried in EnumerateCameras' serial-number order, and the first exact,
    // case-sensitive match is opened.
    for (const CameraInfo& info : EnumerateCameras()) {
        if (CameraInfoFieldValue(info, field) == value) {
            Open(info);
            return;
        }
    }
    // With no match, a default-constructed CameraInfo is passed on, leaving the outcome to Open's
    // checks and IFOpenDevice.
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
    // First in serial-number order, not in the producer's own order.
    Open(cameras.front());
}

template <const char* N, class P>
void CGenTLCamera<N, P>::Close() {
    // Lock, unlike the AutoLock used elsewhere, can be released and taken again, which the
    // grabbing branch below needs.
    Lock guard(lock_);
    CheckProducer();
    if (!IsOpen()) {
        // Nothing to take down: a closed camera holds no handle.
        std::cerr << "Close(): Device is not open." << std::endl;
        return;
    }
    // StopGrabbing runs with the lock released; flags_ is read again after relocking, so the next
    // check sees what StopGrabbing changed.
    if (flags_ & kGrabbing) {
        guard.unlock();
        StopGrabbing();
        guard.lock();
    }
    if (flags_ & kAcquisitionPrepared)
        FinishAcquisition();
    // The node maps are destroyed before the stream and device handles they were connected through
    // are closed.
    remoteDevicePortHandle_ = nullptr;
    remoteDeviceNodeMap_._Destroy();
    deviceModuleNodeMap_._Destroy();
    dataStreamNodeMap_._Destroy();
    if (dataStream_) {
        if (proxy_.DSClose(dataStream_) != GC_ERR_SUCCESS)
            std::cerr << proxy_.GetErrorText("Failed to close the data stream") << std::endl;
        dataStream_ = nullptr;
    }
    // The DevClose result is only acted on after the bookkeeping is reset: the camera counts as
    // closed and leaves openCameras_ even when DevClose fails, which is just logged.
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
    // A port already flagged as removed answers at once, without device traffic.
    if (remoteDevicePort_.IsRemoved())
        return false;
    try {
        // DeviceTemperature serves as a probe: with caching on, the node is invalidated first so
        // that ToString has to read the device instead of a cached value.
        GenApi::CValuePtr temperature(remoteDeviceNodeMap_._GetNode("DeviceTemperature"));
        if (temperature->GetNode()->GetCachingMode() != GenApi::NoCache)
            temperature->GetNode()->InvalidateNode();
        temperature->ToString(false, false);
        return true;
    } catch (const GenICam::GenericException&) {
        // Any failure, including a map without DeviceTemperature, still counts as connected unless
        // the port was flagged removed meanwhile.
        return !remoteDevicePort_.IsRemoved();
    }
}

template <const char* N, class P>
CameraInfo CGenTLCamera<N, P>::GetCameraInfo() const {
    GenICam::AutoLock guard(lock_);
    // This getter and the three handle getters below throw on a closed camera instead of returning
    // null handles.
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
        // The removal callback comes off the port first, so the port keeps no pointer into a
        // camera being destroyed.
        if (removalCallback_)
            DeregisterRemovalCallback();
        if (IsProducerInitialized() && IsOpen())
            Close();
    } catch (const GenICam::GenericException& e) {
        // Only GenICam exceptions are caught, and they are logged so the buffer and allocator
        // clean-up below still runs.
        std::cerr << "Caught exception in ~CGenTLCamera(): " << e.GetDescription() << std::endl;
    }
    // Left-over buffers are freed through the allocator, so they go before it does.
    if (grabResources_) {
        // Moving out empties grabResources_ before Undo runs, so the member never points at
        // resources being undone.
        std::unique_ptr<Resources> resources = std::move(grabResources_);
        Undo(*resources);
    }
    // Only an allocator the camera owns is released; a borrowed one is just forgotten.
    if (allocatorOwned_ && allocator_)
        allocator_->Release();
    allocator_ = nullptr;
    allocatorOwned_ = false;
}


// ---- Node maps and features

template <const char* N, class P>
GenApi::INodeMap* CGenTLCamera<N, P>::GetDeviceNodeMap() const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    // The returned map belongs to the camera's CNodeMapRef and is destroyed by Close.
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
    // A missing node, or one that is not a value node, counts as NI.
    const GenApi::EAccessMode mode = value ? value->GetAccessMode() : GenApi::NI;
    if (mode == GenApi::NI)
        GENICAM_THROW(InvalidArgumentException, "[%s] '%s' feature is not supported.",
                      GetCameraInfo().displayName.c_str(), name.c_str());
    if (mode == GenApi::NA)
        GENICAM_THROW(AccessException, "[%s] '%s' feature is not available.", GetCameraInfo().displayName.c_str(),
                      name.c_str());
    // The cast yields null when the node has another interface type, e.g. an integer pointer asked
    // of a string feature.
    FeaturePtr feature(value);
    if (!feature)
        GENICAM_THROW(RuntimeException, "[%s] '%s' feature is not of requested type.",
                      GetCameraInfo().displayName.c_str(), name.c_str());
    // RW demands both checks, RO only readability, WO only writability; any other required mode
    // skips both. Example: RW on a feature whose mode is RO passes this check and fails the next
    // as not writable.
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
    // A new registration always replaces the old one; a null listener just leaves none registered.
    if (removalCallback_)
        DeregisterRemovalCallback();
    if (!listener)
        return;
    // The camera owns the callback object; the port only gets a raw pointer to it.
    removalCallback_ = std::make_unique<RemovalCallbackT<Listener, CGenTLCamera>>(listener, function, this);
    remoteDevicePort_.SetRemovalCallback(removalCallback_.get());
}

template <const char* N, class P>
void CGenTLCamera<N, P>::DeregisterRemovalCallback() {
    GenICam::AutoLock guard(lock_);
    CheckProducer();
    // The port's pointer is cleared before the object is freed, so the port never holds a pointer
    // to a deleted callback.
    remoteDevicePort_.SetRemovalCallback(nullptr);
    removalCallback_.reset();
}

}  // namespace GenTLConsumerImplHelper
