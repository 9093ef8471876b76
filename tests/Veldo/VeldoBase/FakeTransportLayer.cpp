// A transport-layer library for the factory tests, built in three forms: a complete one, one
// whose device listing throws (FAKE_THROW_ON_ENUMERATE) and one without its Destroy export
// (FAKE_OMIT_DESTROY). Its symbols resolve against the test program, which exports them.
#include "FakeTransportLayer.h"

#include "TransportLayer.h"
#include "VeldoBase.h"

#include <GenICam/GCException.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Veldo;

// One record shared by every transport layer and device this library makes. The tests read it
// through GetFakeTlObservations, so its counts add up across all instances.
FakeTlObservations g_observations;

// A device that only keeps the info it was created from, so a test can read back which listed
// device a create call matched.
class FakeDevice : public ICameraDevice {
public:
    explicit FakeDevice(const CDeviceInfo& info) : info_(info) {}
    ~FakeDevice() override = default;
    CDeviceInfo GetDeviceInfo() const override { return info_; }

private:
    CDeviceInfo info_;
};

// The full name is the class, a colon and the serial. For serial "100" it is FAKE_DEVICE_CLASS
// followed by ":100", which CreateDeviceByFullName can then match.
CDeviceInfo MakeDevice(const char* serial) {
    CDeviceInfo device;
    device.SetDeviceClass(FAKE_DEVICE_CLASS).SetSerialNumber(serial);
    device.SetFullName(std::string(FAKE_DEVICE_CLASS ":") + serial);
    return device;
}

// Offers two devices, "100" and "200". It records creations, destructions, references and the
// filter property in g_observations. The private interface lets properties be passed in and read
// out.
class FakeTransportLayer : public ITransportLayer, public ITransportLayerPrivate {
public:
    explicit FakeTransportLayer(const CTlInfo& info) : info_(info) {
        // This order is the listing order, so an unfiltered listing gives "100" and then "200".
        for (const char* serial : {"100", "200"}) devices_.push_back(MakeDevice(serial));
    }
    ~FakeTransportLayer() override = default;

    int EnumerateDevices(DeviceInfoList& list, bool addToList) override {
        // An empty filter means every device is wanted.
        return EnumerateDevices(list, DeviceInfoList(), addToList);
    }
    int EnumerateDevices(DeviceInfoList& list, const DeviceInfoList& filter, bool addToList) override {
#ifdef FAKE_THROW_ON_ENUMERATE
        // In the throwing form the call fails before the list is touched, so the caller's list
        // keeps what it had.
        GENICAM_THROW(RuntimeException, "fake listing failure");
#endif
        // With addToList the devices are appended to the caller's entries; without it the list
        // starts over.
        if (!addToList) list.clear();
        for (const CDeviceInfo& device : devices_) {
            // A device is kept when it holds all the visible properties of some filter entry. A
            // filter entry with serial "200" keeps only device "200".
            const bool wanted = filter.empty() ||
                                std::any_of(filter.begin(), filter.end(),
                                            [&](const CDeviceInfo& entry) { return device.IsSubset(entry); });
            if (wanted) list.push_back(device);
        }
        // With addToList this count includes the entries that were already in the list.
        return static_cast<int>(list.size());
    }
    // Both delegate with no options, so they create the first matching device, searching "100"
    // before "200".
    ICameraDevice* CreateDevice(const CDeviceInfo& info) override { return CreateDeviceWithList(info, {}); }
    ICameraDevice* CreateFirstDevice(const CDeviceInfo& info) override { return CreateDeviceWithList(info, {}); }
    // The options are ignored. An info with no visible properties matches "100". Only a successful
    // match is counted in devicesCreated; no match throws.
    ICameraDevice* CreateDeviceWithList(const CDeviceInfo& info, const GenICam::gcstring_vector&) override {
        for (const CDeviceInfo& device : devices_) {
            if (device.IsSubset(info)) {
                ++g_observations.devicesCreated;
                return new FakeDevice(device);
            }
        }
        GENICAM_THROW(RuntimeException, "no such fake device");
    }
    ICameraDevice* CreateFirstDevice(const CDeviceInfo& info, const GenICam::gcstring_vector& options) override {
        return CreateDeviceWithList(info, options);
    }
    // Looks up by full name alone, through the same matching as the other create calls.
    ICameraDevice* CreateDeviceByFullName(const GenICam::gcstring& fullName) override {
        CDeviceInfo wanted;
        wanted.SetFullName(fullName);
        return CreateDeviceWithList(wanted, {});
    }
    // Every call is counted. The device is deleted as a FakeDevice, so it has to come from this
    // layer's create calls.
    void DestroyDevice(ICameraDevice* device) override {
        ++g_observations.devicesDestroyed;
        delete static_cast<FakeDevice*>(device);
    }
    bool IsDeviceAccessible(const CDeviceInfo& info, DeviceAccessMode modes, int* verdict) override {
        // The verdict echoes the requested mode bits, so a test can see what was asked for. The
        // answer depends only on whether a listed device matches info.
        if (verdict) *verdict = static_cast<int>(modes.to_ulong());
        return std::any_of(devices_.begin(), devices_.end(), [&](const CDeviceInfo& d) { return d.IsSubset(info); });
    }
    CTlInfo GetTlInfo() const override { return info_; }

    // References are counted in the shared record, not per object. Release therefore returns the
    // count across all layers this library made.
    void AddRef() override { ++g_observations.references; }
    long Release() override { return --g_observations.references; }
    void SetPrivateProperty(uint32_t id, const void* data, size_t size) override {
        // Only the one-byte filter property is recorded. filterProperty stays -1 until such a call
        // arrives.
        if (id == kDeviceFilterPassedProperty && size == 1)
            g_observations.filterProperty = *static_cast<const unsigned char*>(data);
    }
    // The devices as JSON, as the run-time's device property collects them; the "Devices" node
    // is missing from the failing form.
    bool GetPrivateProperty(uint32_t id, void* data, size_t* size) override {
        // Any other id, or no size pointer, fails and leaves everything untouched.
        if (id != kTlDevicesJsonProperty || !size) return false;
#ifdef FAKE_THROW_ON_ENUMERATE
        const std::string text = "{\"Other\": 1}";
#else
        // Longer than the first buffer offered, so the caller has to ask again.
        const std::string text = "{\"Devices\": [{\"SerialNumber\": \"100\", \"Note\": \"" + std::string(3000, 'n') +
                                 "\"}, {\"SerialNumber\": \"200\"}]}";
#endif
        // *size brings in the caller's room and carries out the length needed, terminator
        // included. A short buffer fails but reports that length, so a second call with it
        // succeeds.
        const size_t room = *size;
        *size = text.size() + 1;
        if (room < *size) return false;
        std::memcpy(data, text.c_str(), text.size() + 1);
        return true;
    }

private:
    CTlInfo info_;
    std::vector<CDeviceInfo> devices_;
};

// The device class ties this offered layer to the devices that MakeDevice builds.
CTlInfo OfferedInfo() {
    CTlInfo info;
    info.SetDeviceClass(FAKE_DEVICE_CLASS).SetFullName(FAKE_DEVICE_CLASS " transport layer").SetTLType("Fake");
    return info;
}

}  // namespace

extern "C" {

// The boolean is ignored, and each call appends one entry without clearing the list.
__attribute__((visibility("default"))) void GetTLInfoList(TlInfoList& infos, bool) {
    ++g_observations.infoRequests;
    infos.push_back(OfferedInfo());
}

// Every layer made is counted. The info passed in becomes the layer's GetTlInfo answer.
__attribute__((visibility("default"))) ITransportLayer* Create(const CTlInfo& info) {
    ++g_observations.transportLayersCreated;
    return new FakeTransportLayer(info);
}

#ifndef FAKE_OMIT_DESTROY
// Deletes through the concrete type, so the layer has to come from Create. This export is absent
// in the FAKE_OMIT_DESTROY form.
__attribute__((visibility("default"))) void Destroy(ITransportLayer* transportLayer) {
    ++g_observations.transportLayersDestroyed;
    delete static_cast<FakeTransportLayer*>(transportLayer);
}
#endif

// Returns the record itself, so a caller sees later changes without asking again.
__attribute__((visibility("default"))) FakeTlObservations* GetFakeTlObservations() { return &g_observations; }
}
