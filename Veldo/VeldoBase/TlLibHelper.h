// One loaded transport-layer library ("libveldo_TL_*.so") and its three exports, and the
// search for such libraries along the transport-layer search path.
#pragma once

#include "TransportLayer.h"

#include <GenICam/GCString.h>

#include <memory>
#include <string>
#include <vector>

namespace Veldo {

class TlLibHelper {
public:
    TlLibHelper();
    ~TlLibHelper();
    TlLibHelper(const TlLibHelper&) = delete;
    TlLibHelper& operator=(const TlLibHelper&) = delete;

    // True when the library is open with all three exports; otherwise logs why and stays closed.
    bool Load(const GenICam::gcstring& path);
    // Each throws LogicalErrorException when its export was not found.
    void GetTLInfoList(TlInfoList& infos, bool all) const;
    ITransportLayer* Create(const CTlInfo& info) const;
    void Destroy(ITransportLayer* transportLayer) const;

    const std::string& LastError() const;

private:
    struct LibraryState;

    GetTLInfoListFunction infoFunction_ = nullptr;
    CreateTlFunction createFunction_ = nullptr;
    DestroyTlFunction destroyFunction_ = nullptr;
    std::unique_ptr<LibraryState> library_;
};

// The directories of a search path: ':' separated, '\' escaping ':', '\' and 'n'. Throws
// std::exception for an invalid escape.
std::vector<std::string> SplitTlSearchPath(const std::string& searchPath);
// The canonical paths of the libraries in those directories, sorted, each once.
std::vector<std::string> FindTlLibraryPaths(const std::string& searchPath);

}  // namespace Veldo
