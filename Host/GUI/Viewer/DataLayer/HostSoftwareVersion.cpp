#include "HostSoftwareVersion.h"

#include "version/VersionNumber.h"

namespace HostSoftwareVersion {

bool isUpdateRecommended(const std::string& recommended)
{
    // Every relation of the producer's version numbers is false when a side is not a
    // version, so a text that is none asks for no update.
    return ProducerHost::VersionNumber(kTransportLayer) < ProducerHost::VersionNumber(recommended);
}

}  // namespace HostSoftwareVersion
