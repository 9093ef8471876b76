/*
 * A single process-wide factory finds transport layer libraries on the TL search path and creates
 * their transport layers on demand. It routes device creation, destruction and access checks to
 * the transport layer of the device's class. Libraries are loaded into g_libraries once, on the
 * first enumeration or creation; TlMap records which library made each live transport layer, and
 * implicitRefs_ holds one extra reference to each transport layer handed back through
 * KeepAndRelease until the factory is destroyed. After destruction map_ is null, so every call
 * guarded by CheckNotTerminated throws.
 */
#include "TlFactory.h"

#include "BaseLogging.h"
#include "DeviceFilter.h"
#include "Settings.h"
#include "TlLibHelper.h"

#include <GenICam/GCException.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <exception>
#include <map>

namespace Veldo {

using GenICam::gcstring;
using GenICam::gcstring_vector;

namespace {

// Set by CreateInstance; cleared by the destructor only if it still points to the instance being
// destroyed.
std::atomic<CTlFactory*> g_instance{nullptr};
// Loaded libraries in load order; only touched under the factory's lock.
std::vector<std::unique_ptr<TlLibHelper>> g_libraries;
// Stays null unless ParseDeviceFilter reports at least one entry; CreateTl then tests transport
// layers against it.
std::unique_ptr<DeviceInfoList> g_deviceFilter;

int FactoryLogger() { return GetLoggerIndex("veldo.base.TlFactory"); }

// A transport layer without the private interface is not counted: AddRef does nothing for it, and
// ReleaseTl destroys it on the first release.
ITransportLayerPrivate* PrivateOf(ITransportLayer* transportLayer) {
    return dynamic_cast<ITransportLayerPrivate*>(transportLayer);
}

void AddRef(ITransportLayer* transportLayer) {
    if (ITransportLayerPrivate* counted = PrivateOf(transportLayer)) counted->AddRef();
}

// For teardown paths that must not throw: a failing Destroy is logged and the rest goes on.
void DestroyQuietly(const TlLibHelper& library, ITransportLayer* transportLayer) {
    try {
        library.Destroy(transportLayer);
    } catch (const GenICam::GenericException& e) {
        LogMessage(FactoryLogger(), BaseLogError, "Destroying a transport layer failed: %s", e.GetDescription());
    } catch (const std::exception& e) {
        LogMessage(FactoryLogger(), BaseLogError, "Destroying a transport layer failed: %s", e.what());
    }
}

const char kNoDevice[] = "No device is available or no device contains the provided device info properties.";
const char kAmbiguous[] = "Ambiguous device info properties. %i devices match the provided device info properties.";

}  // namespace

class CTlFactory::TlMap {
public:
    void Insert(ITransportLayer* transportLayer, TlLibHelper* library) {
        if (!transportLayer) return;
        // Uniqueness is by full name, not by pointer: a second object for a full name already held
        // throws.
        if (FindByFullName(transportLayer->GetTlInfo().GetFullName()))
            GENICAM_THROW(LogicalErrorException, "Tried to add the same transport layer twice");
        entries_[transportLayer] = library;
    }
    TlLibHelper* LibraryOf(ITransportLayer* transportLayer) const {
        const auto found = entries_.find(transportLayer);
        return found == entries_.end() ? nullptr : found->second;
    }
    void Remove(ITransportLayer* transportLayer) { entries_.erase(transportLayer); }
    // Linear scan over all held entries, asking each transport layer for its info.
    ITransportLayer* FindByFullName(const gcstring& fullName) const {
        for (const auto& entry : entries_) {
            if (entry.first->GetTlInfo().GetFullName() == fullName) return entry.first;
        }
        return nullptr;
    }
    std::vector<ITransportLayer*> TransportLayers() const {
        std::vector<ITransportLayer*> all;
        for (const auto& entry : entries_) all.push_back(entry.first);
        return all;
    }
    void TearDown() {
        if (!entries_.empty()) {
            LogMessage(FactoryLogger(), BaseLogWarning,
                       "There are still %u TLs referenced. Check you calls to CTlFactory::ReleaseTl() and make sure "
                       "you have called DestroyDevice() for each successfully created device.!",
                       static_cast<unsigned>(entries_.size()));
        }
        // Each remaining one gets one more reference and is then destroyed through its own library
        // whatever its count; a failing Destroy is logged and the next one still runs.
        for (const auto& entry : entries_) {
            AddRef(entry.first);
            DestroyQuietly(*entry.second, entry.first);
        }
        entries_.clear();
    }

private:
    std::map<ITransportLayer*, TlLibHelper*> entries_;
};

CTlFactory& CTlFactory::GetInstance() {
    CTlFactory* instance = g_instance.load();
    if (!instance) GENICAM_THROW(RuntimeException, "TLFactory not instanciated, you must call VeldoInitialize()");
    return *instance;
}

void CTlFactory::CreateInstance() {
    // A call while an instance exists does nothing.
    if (!g_instance.load()) g_instance.store(new CTlFactory());
}

// g_instance is cleared by the destructor itself; GetInstance throws afterwards until
// CreateInstance runs again.
void CTlFactory::DestroyInstance() { delete g_instance.load(); }

const DeviceInfoList* GetDeviceFilter() { return g_deviceFilter.get(); }

CTlFactory::CTlFactory()
    : map_(std::make_unique<TlMap>()),
      implicitRefs_(std::make_unique<std::vector<ITransportLayer*>>()),
      lock_(std::make_unique<std::recursive_mutex>()) {
    implicitRefs_->reserve(8);
    auto filter = std::make_unique<DeviceInfoList>();
    // With no parsed entries the filter is dropped, and CreateTl then lets every transport layer
    // pass.
    if (ParseDeviceFilter(*filter) >= 1) g_deviceFilter = std::move(filter);
}

CTlFactory::~CTlFactory() {
    {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        g_deviceFilter.reset();
        // The list is moved out and its holder reset before the releases, while map_ still exists
        // so that ReleaseTl passes CheckNotTerminated.
        const std::vector<ITransportLayer*> kept = std::move(*implicitRefs_);
        implicitRefs_.reset();
        for (ITransportLayer* transportLayer : kept) {
            try {
                ReleaseTl(transportLayer);
            } catch (const GenICam::GenericException& e) {
                LogMessage(FactoryLogger(), BaseLogError, "Releasing a transport layer failed: %s", e.GetDescription());
            } catch (const std::exception& e) {
                LogMessage(FactoryLogger(), BaseLogError, "Releasing a transport layer failed: %s", e.what());
            }
        }
        // Moving map_ out marks the factory terminated for any later call; the remaining transport
        // layers are destroyed before their library helpers are.
        std::unique_ptr<TlMap> map = std::move(map_);
        map->TearDown();
        g_libraries.clear();
    }
    CTlFactory* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

void CTlFactory::CheckNotTerminated() const {
    if (!map_)
        GENICAM_THROW(LogicalErrorException,
                      "Do not use any veldo object after Veldo::VeldoTerminate() has been called.");
}

std::vector<ITransportLayer*> CTlFactory::HeldTransportLayers() const { return map_->TransportLayers(); }

void CTlFactory::FindTlLibraries(TlInfoList& infos) {
    for (const std::string& path : FindTlLibraryPaths(GetVeldoPath(VeldoTlSearchPath))) {
        auto library = std::make_unique<TlLibHelper>();
        try {
            // A path that does not load is skipped silently, and one that throws RuntimeException
            // is logged and skipped. A library is kept only after its info list was read, and its
            // infos are appended to infos.
            if (!library->Load(path)) continue;
            TlInfoList found;
            library->GetTLInfoList(found, true);
            for (const CTlInfo& info : found) infos.push_back(info);
            g_libraries.push_back(std::move(library));
        } catch (const GenICam::RuntimeException& e) {
            LogMessage(FactoryLogger(), BaseLogWarning, "Skipping TL lib '%s': %s", path.c_str(), e.GetDescription());
        }
    }
}

int CTlFactory::EnumerateTls(TlInfoList& infos) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    CheckNotTerminated();
    infos.clear();
    // Loading happens only while no library is held; later calls ask the loaded libraries again,
    // each appending to infos.
    if (g_libraries.empty()) {
        FindTlLibraries(infos);
    } else {
        for (const auto& library : g_libraries) library->GetTLInfoList(infos, true);
    }
    std::sort(infos.begin(), infos.end(), CompareByDeviceClass);
    return static_cast<int>(infos.size());
}

ITransportLayer* CTlFactory::CreateTl(const CTlInfo& info) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    CheckNotTerminated();
    // While no library is loaded no transport layer can be held, so only loading is needed;
    // otherwise a held transport layer with the same full name is shared with one more reference.
    if (g_libraries.empty()) {
        TlInfoList discarded;
        FindTlLibraries(discarded);
    } else if (ITransportLayer* existing = map_->FindByFullName(info.GetFullName())) {
        AddRef(existing);
        return existing;
    }
    TlLibHelper* owner = nullptr;
    // The owner is the first library, in load order, whose current info list contains an info
    // equal to the requested one.
    for (const auto& library : g_libraries) {
        TlInfoList offered;
        library->GetTLInfoList(offered, true);
        if (std::find(offered.begin(), offered.end(), info) != offered.end()) {
            owner = library.get();
            break;
        }
    }
    if (!owner) return nullptr;
    ITransportLayer* created = nullptr;
    try {
        ITransportLayer* transportLayer = created = owner->Create(info);
        if (!transportLayer) return nullptr;
        map_->Insert(transportLayer, owner);
        created = nullptr;  // the map holds it now
        AddRef(transportLayer);
        bool passes = true;
        // Entries without a device class are ignored, and the last class compared decides unless
        // one matched. With entries (no class, A, B), an info of class B passes at B and one of
        // class C fails; no filter, or only classless entries, lets it pass.
        if (g_deviceFilter) {
            for (const CDeviceInfo& filter : *g_deviceFilter) {
                if (!filter.IsDeviceClassAvailable()) continue;
                passes = filter.GetDeviceClass() == info.GetDeviceClass();
                if (passes) break;
            }
        }
        if (passes) {
            const unsigned char enabled = 1;
            if (ITransportLayerPrivate* counted = PrivateOf(transportLayer))
                counted->SetPrivateProperty(kDeviceFilterPassedProperty, &enabled, sizeof enabled);
        }
        return transportLayer;
    } catch (const GenICam::GenericException& e) {
        LogMessage(FactoryLogger(), BaseLogNotice, "Trying to create TL '%s' - %s", info.GetFullName().c_str(),
                   e.GetDescription());
        // A transport layer the map refused would otherwise be lost with its library's resources.
        if (created) DestroyQuietly(*owner, created);
        return nullptr;
    }
}

ITransportLayer* CTlFactory::CreateTlByDeviceClass(const gcstring& deviceClass) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    CheckNotTerminated();
    if (g_libraries.empty()) {
        TlInfoList discarded;
        FindTlLibraries(discarded);
    }
    for (size_t i = 0; i < g_libraries.size(); ++i) {
        TlInfoList offered;
        g_libraries[i]->GetTLInfoList(offered, true);
        for (const CTlInfo& info : offered) {
            // Creates from the first library offering that class; CreateTl locks again on this
            // same thread, which the recursive mutex allows.
            if (info.GetDeviceClass() == deviceClass) return CreateTl(info);
        }
    }
    return nullptr;
}

void CTlFactory::ReleaseTl(ITransportLayer* transportLayer) {
    if (!transportLayer) return;
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    CheckNotTerminated();
    ITransportLayerPrivate* counted = PrivateOf(transportLayer);
    // A counted transport layer is destroyed only when its count reaches zero; one not in the map
    // is never destroyed here.
    if (counted && counted->Release() != 0) return;
    if (TlLibHelper* library = map_->LibraryOf(transportLayer)) {
        library->Destroy(transportLayer);
        map_->Remove(transportLayer);
    }
}

void CTlFactory::KeepAndRelease(ITransportLayer* transportLayer) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    CheckNotTerminated();
    // The first time a pointer passes here it gains one reference that is kept until the factory
    // is destroyed, so the release below does not destroy it and later calls reuse it. Later
    // passes only release.
    if (std::find(implicitRefs_->begin(), implicitRefs_->end(), transportLayer) == implicitRefs_->end()) {
        implicitRefs_->push_back(transportLayer);
        AddRef(transportLayer);
    }
    ReleaseTl(transportLayer);
}

namespace {
// Keeps and releases the transport layer when the call made through it ends, thrown or not.
class KeptTransportLayer {
public:
    KeptTransportLayer(ITransportLayer* transportLayer, std::function<void(ITransportLayer*)> keep)
        : transportLayer_(transportLayer), keep_(std::move(keep)), exceptionsBefore_(std::uncaught_exceptions()) {}
    // While the transport layer's own exception unwinds, that one reaches the caller.
    ~KeptTransportLayer() noexcept(false) {
        // Compared with the count at construction, not with zero, so an object made while another
        // exception was already unwinding still treats its own normal exit as normal and lets a
        // KeepAndRelease exception propagate.
        if (std::uncaught_exceptions() == exceptionsBefore_) {
            keep_(transportLayer_);
            return;
        }
        try {
            keep_(transportLayer_);
        } catch (...) {
        }
    }
    ITransportLayer* operator->() const { return transportLayer_; }

private:
    ITransportLayer* transportLayer_;
    std::function<void(ITransportLayer*)> keep_;
    int exceptionsBefore_;
};
}  // namespace

int CTlFactory::EnumerateDevices(DeviceInfoList& devices, bool addToList) {
    return EnumerateDevices(devices, DeviceInfoList(), addToList);
}

// No lock is held across the loop; each step locks on its own. A transport layer that throws while
// enumerating is logged and skipped, and every created one goes back through KeepAndRelease.
int CTlFactory::EnumerateDevices(DeviceInfoList& devices, const DeviceInfoList& filter, bool addToList) {
    CheckNotTerminated();
    if (!addToList) devices.clear();
    TlInfoList infos;
    EnumerateTls(infos);
    for (const CTlInfo& info : infos) {
        ITransportLayer* transportLayer = CreateTl(info);
        if (!transportLayer) continue;
        try {
            transportLayer->EnumerateDevices(devices, filter, true);
        } catch (const GenICam::GenericException& e) {
            LogMessage(FactoryLogger(), BaseLogWarning, "Exception while enumerating %s devices. Error: '%s'",
                       info.GetDeviceClass().c_str(), e.GetDescription());
        } catch (...) {
            LogMessage(FactoryLogger(), BaseLogNotice, "Unknown error while enumerating %s devices.",
                       info.GetDeviceClass().c_str());
        }
        KeepAndRelease(transportLayer);
    }
    // Counts every entry, including those already present when addToList is true.
    return static_cast<int>(devices.size());
}

ICameraDevice* CTlFactory::CreateDevice(const CDeviceInfo& info) { return InternalCreateDevice(info, {}, false); }

ICameraDevice* CTlFactory::CreateFirstDevice(const CDeviceInfo& info) { return InternalCreateDevice(info, {}, true); }

ICameraDevice* CTlFactory::CreateDeviceWithList(const CDeviceInfo& info, const gcstring_vector& options) {
    return InternalCreateDevice(info, options, false);
}

ICameraDevice* CTlFactory::CreateFirstDevice(const CDeviceInfo& info, const gcstring_vector& options) {
    return InternalCreateDevice(info, options, true);
}

ITransportLayer* CTlFactory::CreateTlOfClassOrThrow(const gcstring& deviceClass) {
    ITransportLayer* transportLayer = CreateTlByDeviceClass(deviceClass);
    if (!transportLayer)
        GENICAM_THROW(RuntimeException, "The transport layer for device class '%s' could not be created.",
                      deviceClass.c_str());
    return transportLayer;
}

CDeviceInfo CTlFactory::FindMatchingDevice(const CDeviceInfo& info, bool first) {
    DeviceInfoList filter;
    filter.push_back(info);
    DeviceInfoList devices;
    // The requested info serves as the only filter entry. With three matches, first true returns
    // the first of them, and first false throws the ambiguity message with 3.
    const int count = EnumerateDevices(devices, filter, false);
    if (count == 0) {
        LogMessage(FactoryLogger(), BaseLogError, "%s", kNoDevice);
        GENICAM_THROW(RuntimeException, "%s", kNoDevice);
    }
    if (count > 1 && !first) {
        LogMessage(FactoryLogger(), BaseLogError, kAmbiguous, count);
        GENICAM_THROW(RuntimeException, kAmbiguous, count);
    }
    return devices[0];
}

ICameraDevice* CTlFactory::InternalCreateDevice(const CDeviceInfo& info, const gcstring_vector& options, bool first) {
    CheckNotTerminated();
    // Without a device class, the info is first resolved to one enumerated device, whose full info
    // then goes through CreateDevice.
    if (!info.IsDeviceClassAvailable()) return CreateDevice(FindMatchingDevice(info, first));
    const KeptTransportLayer transportLayer(CreateTlOfClassOrThrow(info.GetDeviceClass()),
                                            [this](ITransportLayer* tl) { KeepAndRelease(tl); });
    // The transport layer goes back through KeepAndRelease when the call returns or throws.
    return first ? transportLayer->CreateFirstDevice(info, options) : transportLayer->CreateDeviceWithList(info, options);
}

ICameraDevice* CTlFactory::CreateDeviceByFullName(const gcstring& fullName) {
    LogMessage(FactoryLogger(), BaseLogWarning,
               "The function CTlFactory::CreateDevice(const String_t& fullname) is deprecated. Please use "
               "CTlFactory::CreateDevice(const CDeviceInfo& di) instead.");
    CheckNotTerminated();
    DeviceInfoList devices;
    EnumerateDevices(devices, false);
    ICameraDevice* created = nullptr;
    // Every enumerated device with that full name is tried; created ends as the result of the last
    // one whose transport layer could be created, or null.
    for (const CDeviceInfo& device : devices) {
        if (device.GetFullName() != fullName) continue;
        ITransportLayer* transportLayer = CreateTlByDeviceClass(device.GetDeviceClass());
        if (!transportLayer) continue;
        const KeptTransportLayer kept(transportLayer, [this](ITransportLayer* tl) { KeepAndRelease(tl); });
        created = kept->CreateDeviceByFullName(fullName);
    }
    return created;
}

void CTlFactory::DestroyDevice(ICameraDevice* device) {
    if (!device) return;
    CheckNotTerminated();
    // The transport layer is obtained again through CreateTlByDeviceClass from the device's class;
    // when there is none, the device is left alone.
    ITransportLayer* transportLayer = CreateTlByDeviceClass(device->GetDeviceInfo().GetDeviceClass());
    if (!transportLayer) return;
    const KeptTransportLayer kept(transportLayer, [this](ITransportLayer* tl) { KeepAndRelease(tl); });
    kept->DestroyDevice(device);
}

bool CTlFactory::IsDeviceAccessible(const CDeviceInfo& info, DeviceAccessMode modes, int* verdict) {
    CheckNotTerminated();
    // Resolved as in InternalCreateDevice with first false, so several matches throw the ambiguity
    // message.
    if (!info.IsDeviceClassAvailable()) return IsDeviceAccessible(FindMatchingDevice(info, false), modes, verdict);
    const KeptTransportLayer kept(CreateTlOfClassOrThrow(info.GetDeviceClass()),
                                  [this](ITransportLayer* tl) { KeepAndRelease(tl); });
    return kept->IsDeviceAccessible(info, modes, verdict);
}

}  // namespace Veldo
