// The process's one transport-layer factory: loads the transport-layer libraries, counts
// references to the transport layers it creates, and lists, creates, checks and destroys
// devices across all of them.
#pragma once

#include "TransportLayer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Veldo {

class CTlFactory : public IDeviceFactory {
public:
    // Throws RuntimeException while no factory exists.
    static CTlFactory& GetInstance();
    // For the run-time's start-up and shut-down only.
    static void CreateInstance();
    static void DestroyInstance();

    // Every other operation throws LogicalErrorException once the factory is torn down.
    int EnumerateDevices(DeviceInfoList& devices, bool addToList) override;
    int EnumerateDevices(DeviceInfoList& devices, const DeviceInfoList& filter, bool addToList) override;
    ICameraDevice* CreateDevice(const CDeviceInfo& info) override;
    ICameraDevice* CreateFirstDevice(const CDeviceInfo& info) override;
    ICameraDevice* CreateDeviceWithList(const CDeviceInfo& info, const GenICam::gcstring_vector& options) override;
    ICameraDevice* CreateFirstDevice(const CDeviceInfo& info, const GenICam::gcstring_vector& options) override;
    ICameraDevice* CreateDeviceByFullName(const GenICam::gcstring& fullName) override;
    void DestroyDevice(ICameraDevice* device) override;
    bool IsDeviceAccessible(const CDeviceInfo& info, DeviceAccessMode modes, int* verdict = nullptr) override;
    virtual ICameraDevice* InternalCreateDevice(const CDeviceInfo& info, const GenICam::gcstring_vector& options,
                                                bool first);
    ~CTlFactory() override;

    // Clears the list and fills it with the infos of every library, by device class rank.
    int EnumerateTls(TlInfoList& infos);
    // The transport layer with one reference for the caller, or null.
    ITransportLayer* CreateTl(const CTlInfo& info);
    ITransportLayer* CreateTlByDeviceClass(const GenICam::gcstring& deviceClass);
    void ReleaseTl(ITransportLayer* transportLayer);

    // Loads the libraries on the search path and appends their infos; under the lock.
    static void FindTlLibraries(TlInfoList& infos);

    // Calls visit for every transport layer held, in map order, until it returns false.
    template <class Visit>
    bool ForEachTl(Visit visit) {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        CheckNotTerminated();
        for (ITransportLayer* transportLayer : HeldTransportLayers()) {
            if (!visit(transportLayer)) return false;
        }
        return true;
    }

    CTlFactory(const CTlFactory&) = delete;
    CTlFactory& operator=(const CTlFactory&) = delete;

private:
    class TlMap;

    CTlFactory();
    void CheckNotTerminated() const;
    // Holds the transport layer until the factory goes, then gives the caller's reference back.
    void KeepAndRelease(ITransportLayer* transportLayer);
    ITransportLayer* CreateTlOfClassOrThrow(const GenICam::gcstring& deviceClass);
    // The one device matching an info without device class (several allowed when first).
    CDeviceInfo FindMatchingDevice(const CDeviceInfo& info, bool first);
    std::vector<ITransportLayer*> HeldTransportLayers() const;

    std::unique_ptr<TlMap> map_;
    std::unique_ptr<std::vector<ITransportLayer*>> implicitRefs_;
    std::unique_ptr<std::recursive_mutex> lock_;
};

// The process's device filter, or null when there is none.
const DeviceInfoList* GetDeviceFilter();

}  // namespace Veldo
