/*
 * Holds at most one node map, loaded once from XML text or ZIP data under the reference's device
 * name. Connecting and every look-up go through _GetNodeMap, which throws when nothing is loaded.
 * _Destroy releases the map, after which a new load is accepted.
 */
#include "GenApi/NodeMapRef.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenApi/xml/DocumentLoader.h"
#include "GenApi/xml/ZipDocument.h"
#include "GenICam/GCException.h"

namespace GenApi {

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName) : deviceName_(DeviceName) {}

CNodeMapRef::~CNodeMapRef() = default;

void CNodeMapRef::_LoadXMLFromString(const gcstring& XmlText) {
    // A second load throws instead of replacing the map, so nodes already handed out stay alive.
    if (map_)
        GENICAM_THROW(LogicalErrorException, "The node map reference holds a node map already.");
    map_ = xml::LoadDocument(XmlText.str(), deviceName_);
}

void CNodeMapRef::_LoadXMLFromZIPData(const void* zipData, size_t zipSize) {
    if (map_)
        GENICAM_THROW(LogicalErrorException, "The node map reference holds a node map already.");
    // Only the first file of the archive is read as the document.
    map_ = xml::LoadDocument(xml::UnzipFirstFile(zipData, zipSize), deviceName_);
}

bool CNodeMapRef::_Connect(IPort* pPort) { return _Connect(pPort, "Device"); }

// Goes through _GetNodeMap, so connecting before a load throws AccessException.
bool CNodeMapRef::_Connect(IPort* pPort, const gcstring& PortName) { return _GetNodeMap()->Connect(pPort, PortName); }

void CNodeMapRef::_Destroy() { map_.reset(); }

INodeMap* CNodeMapRef::_GetNodeMap() const {
    if (!map_)
        GENICAM_THROW(AccessException, "Feature not present (reference not valid)");
    return map_.get();
}

INode* CNodeMapRef::_GetNode(const gcstring& Name) const { return _GetNodeMap()->GetNode(Name); }

}  // namespace GenApi
