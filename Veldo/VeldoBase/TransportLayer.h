// What transport-layer libraries implement: the device factory operations of one transport
// layer, its reference counting and private properties, and the devices it creates.
#pragma once

#include "DeviceAccessMode.h"
#include "InfoList.h"

#include <cstddef>
#include <cstdint>

namespace Veldo {

class ICameraDevice {
public:
    virtual CDeviceInfo GetDeviceInfo() const = 0;

protected:
    virtual ~ICameraDevice() = default;
};

class IDeviceFactory {
public:
    // Each returns the number of devices in the list afterwards.
    virtual int EnumerateDevices(DeviceInfoList& devices, bool addToList) = 0;
    virtual int EnumerateDevices(DeviceInfoList& devices, const DeviceInfoList& filter, bool addToList) = 0;
    virtual ICameraDevice* CreateDevice(const CDeviceInfo& info) = 0;
    virtual ICameraDevice* CreateFirstDevice(const CDeviceInfo& info) = 0;
    virtual ICameraDevice* CreateDeviceWithList(const CDeviceInfo& info, const GenICam::gcstring_vector& options) = 0;
    virtual ICameraDevice* CreateFirstDevice(const CDeviceInfo& info, const GenICam::gcstring_vector& options) = 0;
    virtual ICameraDevice* CreateDeviceByFullName(const GenICam::gcstring& fullName) = 0;
    virtual void DestroyDevice(ICameraDevice* device) = 0;
    virtual bool IsDeviceAccessible(const CDeviceInfo& info, DeviceAccessMode modes, int* verdict = nullptr) = 0;

protected:
    virtual ~IDeviceFactory() = default;
};

class ITransportLayer : public IDeviceFactory {
public:
    virtual CTlInfo GetTlInfo() const = 0;
};

// Reached from ITransportLayer by dynamic_cast; a transport layer without it holds no references.
class ITransportLayerPrivate {
public:
    virtual void AddRef() = 0;
    // Zero when no reference is left.
    virtual long Release() = 0;
    virtual void SetPrivateProperty(uint32_t id, const void* data, size_t size) = 0;
    // On entry *size is the room at data; on success the bytes written.
    virtual bool GetPrivateProperty(uint32_t id, void* data, size_t* size) = 0;

protected:
    virtual ~ITransportLayerPrivate() = default;
};

// Set (to the byte 1) on a transport layer that the device filter lets through.
constexpr uint32_t kDeviceFilterPassedProperty = 3338661;

// The unmangled exports of every transport-layer library.
extern "C" {
using GetTLInfoListFunction = void (*)(TlInfoList& infos, bool all);
using CreateTlFunction = ITransportLayer* (*)(const CTlInfo& info);
using DestroyTlFunction = void (*)(ITransportLayer* transportLayer);
}

}  // namespace Veldo
