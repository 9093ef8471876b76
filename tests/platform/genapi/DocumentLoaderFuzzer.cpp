// Hostile GenApi documents and ZIP data: loading and reading every node may fail with a
// GenICam exception, never crash, hang or touch memory it does not own.
#include "MemoryPort.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace GenApi;
    genapi_test::MemoryPort port(0x1000);
    CNodeMapRef ref;
    try {
        if (size > 2 && data[0] == 'P' && data[1] == 'K')
            ref._LoadXMLFromZIPData(data, size);
        else
            ref._LoadXMLFromString(std::string(reinterpret_cast<const char*>(data), size));
        NodeList_t nodes;
        ref._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == intfIPort)
                ref._Connect(&port, node->GetName());
        for (INode* node : nodes) {
            try {
                if (auto* value = dynamic_cast<IValue*>(node); value && IsReadable(value))
                    value->ToString();
            } catch (const GenICam::GenericException&) {
            }
        }
    } catch (const GenICam::GenericException&) {
    }
    return 0;
}
