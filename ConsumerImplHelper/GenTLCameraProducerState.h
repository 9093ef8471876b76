// The process-wide producer state of a camera type: starting and stopping the producer, and
// listing the cameras of its first interface.
// Part of the camera template; included only by GenTLCamera.h.
#pragma once

namespace GenTLConsumerImplHelper {

// ---- Producer start and stop

template <const char* N, class P>
void CGenTLCamera<N, P>::ThrowProducerError(const std::string& message) {
    // Always throws; the "%s" format keeps a producer text containing % from being read as a
    // format.
    GENICAM_THROW(RuntimeException, "%s", proxy_.GetLastErrorText(message.c_str()).c_str());
}

template <const char* N, class P>
template <class Query>
GC_ERROR CGenTLCamera<N, P>::QueryText(size_t initialSize, std::string& text, Query query) {
    std::vector<char> buffer(initialSize, '\0');
    size_t size = buffer.size();
    GC_ERROR result = query(buffer.data(), &size);
    // Only one retry, when the producer reports the buffer too small or names a larger size
    // between 1 and kMaxTextSize. E.g. 512 bytes first, answer 2000: the buffer becomes 2000 bytes
    // and the query repeats; an answer above 1 MiB skips the retry and returns the first result.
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
    // Loads the producer file named by the template argument N; Init throws on failure, so the
    // exit hook is registered only once a producer is initialized.
    proxy_.Init(N);
    // A later InitProducer after termination registers the hook again, which is harmless because
    // TerminateProducer returns at once when not initialized.
    std::atexit(&CGenTLCamera::TerminateProducer);
    // A transport layer that is already open is reused.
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
    // The 100 is the update timeout in milliseconds, as GenTL defines it.
    if (proxy_.TLUpdateInterfaceList(tl_, &changed, 100) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to update the interface list");
    uint32_t count = 0;
    if (proxy_.TLGetNumInterfaces(tl_, &count) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get number of interfaces");
    if (count == 0)
        ThrowProducerError("The producer doesn't provide any interfaces");
    std::string id;
    // Only interface 0 is opened; enumeration and opening of devices go through that one
    // interface.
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
    // The handle is cleared before the result is checked, so a failed close is reported once and
    // not tried again.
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
        // The set is copied because Close erases each camera from openCameras_ while the loop
        // runs.
        const std::set<CGenTLCamera*> cameras = openCameras_;
        for (CGenTLCamera* camera : cameras)
            camera->Close();
        openCameras_.clear();
    }
    // The interface closes before the TL, each failure logged instead of thrown, so teardown still
    // reaches GCCloseLib.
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
    // GCCloseLib stays null when Init failed before binding it.
    if (proxy_.GCCloseLib) {
        const GC_ERROR result = proxy_.GCCloseLib();
        if (result != GC_ERR_SUCCESS)
            std::cerr << "Failed to call GCCloseLib():" << result << std::endl;
    }
    // Clearing the flag makes a later TerminateProducer return at once and keeps the proxy's
    // destructor from calling GCCloseLib again.
    proxy_.isInitialized = false;
}


// ---- Listing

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
        // A device whose ID cannot be read is logged and left out; the others are still listed.
        if (result != GC_ERR_SUCCESS) {
            std::cerr << "Failed to retrieve device ID for device " << index << proxy_.GetLastErrorText("")
                      << std::endl;
            continue;
        }
        cameras.push_back(CreateCameraInfo(id));
    }
    // std::list::sort is stable: equal serial numbers keep the producer's order.
    cameras.sort([](const CameraInfo& a, const CameraInfo& b) { return a.serialNumber < b.serialNumber; });
    // The order compares serialNumber as text: "10" sorts before "9", and failed lookups all read
    // "<not available>".
    return cameras;
}

template <const char* N, class P>
CameraInfo CGenTLCamera<N, P>::CreateCameraInfo(const std::string& deviceId) {
    CameraInfo info;
    // Each field is a separate IFGetDeviceInfo query; one that fails holds "<not available>"
    // instead of throwing, so info is built even for an unknown ID.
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
    // One byte less than the buffer is offered. E.g. 1024 bytes, 1023 offered; an answer of 3000
    // resizes to 3001 and offers 3000 again.
    size_t size = buffer.size() - 1;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    GC_ERROR result = proxy_.IFGetDeviceInfo(interface_, deviceId, command, &type, buffer.data(), &size);
    if ((result == GC_ERR_BUFFER_TOO_SMALL || size > buffer.size() - 1) && size <= Internal::kMaxTextSize) {
        buffer.assign(size + 1, '\0');
        result = proxy_.IFGetDeviceInfo(interface_, deviceId, command, &type, buffer.data(), &size);
    }
    if (result != GC_ERR_SUCCESS)
        return "<not available>";
    // The terminator goes at the reported size, clamped to the last byte, so a size beyond the
    // buffer cannot write past it.
    buffer[std::min(size, buffer.size() - 1)] = '\0';
    return Internal::BoundedText(buffer);
}

}  // namespace GenTLConsumerImplHelper
