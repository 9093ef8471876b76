// A reference to a node map built from a GenApi document, given as XML text or as ZIP data,
// and the way its ports are connected. Every access through a reference without a node map
// throws AccessException "Feature not present (reference not valid)".
#pragma once

#include "GenApi/Interfaces.h"

#include <memory>

namespace GenApi {

class CNodeMapImpl;

class CNodeMapRef {
public:
    explicit CNodeMapRef(const gcstring& DeviceName = "Device");
    ~CNodeMapRef();
    CNodeMapRef(const CNodeMapRef&) = delete;
    CNodeMapRef& operator=(const CNodeMapRef&) = delete;

    void _LoadXMLFromString(const gcstring& XmlText);
    // The whole buffer a port delivered; trailing bytes after the archive are ignored.
    void _LoadXMLFromZIPData(const void* zipData, size_t zipSize);
    // To the port node "Device".
    bool _Connect(IPort* pPort);
    bool _Connect(IPort* pPort, const gcstring& PortName);
    void _Destroy();
    bool _IsValid() const { return map_ != nullptr; }
    INodeMap* _GetNodeMap() const;
    INode* _GetNode(const gcstring& Name) const;
    gcstring _GetDeviceName() const { return deviceName_; }

private:
    gcstring deviceName_;
    std::unique_ptr<CNodeMapImpl> map_;
};

}  // namespace GenApi
