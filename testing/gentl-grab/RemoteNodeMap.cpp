/*
 * Builds a GenApi node map for the remote device from the document its port advertises. The first
 * port URL must be a local one. It is parsed into a file name, address and length, and the
 * document is read through GCReadPort and loaded as plain or zipped XML. The map is then connected
 * to a Port adapter that forwards every register access back to the same GenTL port. Integer,
 * SetInteger and Execute look a node up by name and turn GenICam exceptions into
 * std::runtime_error. port_ is declared before map_, so the adapter is destroyed after the map
 * that points to it.
 */
#include "RemoteNodeMap.h"

#include <ProducerProxy.h>

#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace gentl_grab {

namespace {

// The local URL's reader of the consumer helper: one parser of "file;address;length".
using UrlReader = GenTLConsumerImplHelper::CProducerProxy<GenTLConsumerImplHelper::GEVProducerName>;

std::runtime_error PortFailure(const std::string& what, GC_ERROR status) {
    return std::runtime_error(what + " failed with " + std::to_string(status));
}

// Only URL 0 is used. A port listing no URL throws instead of returning empty text.
std::string FirstUrl(const gentl_probe::GenTLLibrary& gentl, PORT_HANDLE port) {
    uint32_t count = 0;
    if (const GC_ERROR status = gentl->GCGetNumPortURLs(port, &count); status != GC_ERR_SUCCESS)
        throw PortFailure("GCGetNumPortURLs", status);
    if (count == 0)
        throw std::runtime_error("the remote device names no GenApi document");
    std::vector<char> url(GenTLConsumerImplHelper::Internal::kUrlBufferSize, '\0');
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = url.size();
    if (const GC_ERROR status = gentl->GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, url.data(), &size);
        status != GC_ERR_SUCCESS)
        throw PortFailure("GCGetPortURLInfo(URL_INFO_URL)", status);
    return GenTLConsumerImplHelper::Internal::BoundedText(url);
}

}  // namespace

// Adapts GenApi's IPort to GCReadPort and GCWritePort, always reporting read-write access.
class RemoteNodeMap::Port : public GenApi::IPort {
public:
    Port(const gentl_probe::GenTLLibrary& gentl, PORT_HANDLE port) : gentl_(gentl), port_(port) {}

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }

    // A transfer that moves fewer bytes than asked fails just like an error status, so the node
    // map sees a single AccessException either way.
    void Read(void* buffer, int64_t address, int64_t length) override {
        size_t size = static_cast<size_t>(length);
        const GC_ERROR status = gentl_->GCReadPort(port_, static_cast<uint64_t>(address), buffer, &size);
        if (status != GC_ERR_SUCCESS || size != static_cast<size_t>(length))
            GENICAM_THROW(AccessException, "GCReadPort at 0x%llx answered %d", static_cast<unsigned long long>(address),
                          static_cast<int>(status));
    }

    void Write(const void* buffer, int64_t address, int64_t length) override {
        size_t size = static_cast<size_t>(length);
        const GC_ERROR status = gentl_->GCWritePort(port_, static_cast<uint64_t>(address), buffer, &size);
        if (status != GC_ERR_SUCCESS || size != static_cast<size_t>(length))
            GENICAM_THROW(AccessException, "GCWritePort at 0x%llx answered %d",
                          static_cast<unsigned long long>(address), static_cast<int>(status));
    }

private:
    // Held by reference, so the library must outlive the adapter.
    const gentl_probe::GenTLLibrary& gentl_;
    PORT_HANDLE port_;
};

RemoteNodeMap::RemoteNodeMap(const gentl_probe::GenTLLibrary& gentl, PORT_HANDLE port)
    : port_(std::make_unique<Port>(gentl, port)) {
    const std::string url = FirstUrl(gentl, port);
    const std::string scheme = "local:";
    // The scheme test is case-insensitive, so "LOCAL:" passes too. The size check runs first so
    // the six-character comparison stays within url.
    const bool local = url.size() >= scheme.size() &&
                       std::equal(scheme.begin(), scheme.end(), url.begin(), [](char expected, char given) {
                           return expected == std::tolower(static_cast<unsigned char>(given));
                       });
    std::string fileName;
    uint64_t address = 0;
    uint64_t length = 0;
    // Only the text after the scheme is parsed. Any URL that is not a parsable local one is
    // refused, so a document named by a file or http URL is never fetched.
    if (!local || !UrlReader::ParseLocalUrl(url.substr(scheme.size()), fileName, address, length))
        throw std::runtime_error("the remote device's URL \"" + url + "\" names no document in its memory");
    // Refused before the vector is sized from the length.
    if (length == 0 || length > GenTLConsumerImplHelper::Internal::kMaxDocumentSize)
        throw std::runtime_error("the remote device's URL \"" + url + "\" gives an unusable length");
    std::vector<char> document(static_cast<size_t>(length));
    size_t size = document.size();
    if (const GC_ERROR status = gentl->GCReadPort(port, address, document.data(), &size); status != GC_ERR_SUCCESS)
        throw PortFailure("GCReadPort of the GenApi document", status);
    // The read may return fewer bytes than asked. The document is trimmed to what arrived and
    // never grown.
    document.resize(std::min(size, document.size()));
    try {
        // Zipped or not is decided by the URL's file name, not by the bytes.
        if (GenTLConsumerImplHelper::Internal::IsZippedFileName(fileName))
            map_._LoadXMLFromZIPData(document.data(), document.size());
        else
            map_._LoadXMLFromString(GenICam::gcstring(GenTLConsumerImplHelper::Internal::BoundedText(document)));
        // From here on, every register access of the map goes through Port to this device.
        map_._Connect(port_.get());
    } catch (const GenICam::GenericException& e) {
        throw std::runtime_error("the remote device's GenApi document: " + std::string(e.GetDescription()));
    }
}

RemoteNodeMap::~RemoteNodeMap() = default;

// Checks only that a node of that name exists, not its kind or access.
bool RemoteNodeMap::Has(const std::string& feature) const { return map_._GetNode(feature.c_str()) != nullptr; }

int64_t RemoteNodeMap::Integer(const std::string& feature) {
    try {
        // Dereferencing the smart pointer throws a GenICam exception when the node is missing or
        // not an integer, and that exception becomes the runtime_error.
        GenApi::CIntegerPtr node = map_._GetNode(feature.c_str());
        return node->GetValue();
    } catch (const GenICam::GenericException& e) {
        throw std::runtime_error("reading " + feature + ": " + e.GetDescription());
    }
}

void RemoteNodeMap::SetInteger(const std::string& feature, int64_t value) {
    try {
        GenApi::CIntegerPtr node = map_._GetNode(feature.c_str());
        node->SetValue(value);
    } catch (const GenICam::GenericException& e) {
        throw std::runtime_error("setting " + feature + ": " + e.GetDescription());
    }
}

void RemoteNodeMap::Execute(const std::string& command) {
    try {
        GenApi::CCommandPtr node = map_._GetNode(command.c_str());
        node->Execute();
    } catch (const GenICam::GenericException& e) {
        throw std::runtime_error("executing " + command + ": " + e.GetDescription());
    }
}

}  // namespace gentl_grab
