/*
 * Decides for each discovery answer whether it comes from a Nivra camera, by model prefix or by
 * maker code. For an accepted camera it also cuts the GEV suffix off the model name in place.
 */
#include "host/NivraDiscoveryFilter.h"

#include <cstring>

namespace ProducerHost {

std::string ModelWithoutGevSuffix(const std::string& model) {
    // Only the last occurrence counts: "nivra-X-GEV" becomes "nivra-X", and "nivra-GEV-2" becomes
    // "nivra".
    const size_t suffix = model.rfind(kGevModelSuffix);
    return suffix == std::string::npos ? model : model.substr(0, suffix);
}

bool AcceptNivraDiscoveryAnswer(GxDeviceDiscoveryData& answer) {
    // The fields may fill their width without a NUL; FieldText stops at the width.
    const std::string model = Gx::FieldText(answer.modelName);
    const std::string manufacturerInfo = Gx::FieldText(answer.manufacturerInfo);
    // The prefix match is case-sensitive, and a model shorter than the prefix does not match.
    const bool nivraModel = model.compare(0, std::strlen(kNivraModelPrefix), kNivraModelPrefix) == 0;
    const bool nivraMaker = manufacturerInfo.find(kNivraManufacturerCode) != std::string::npos;
    if (!nivraModel && !nivraMaker)
        return false;

    const size_t kept = ModelWithoutGevSuffix(model).size();
    // kept is never above the field width, so the zeroing stays inside modelName; for "nivra-GEV",
    // 5 bytes are kept and the rest are cleared.
    std::memset(answer.modelName + kept, 0, sizeof answer.modelName - kept);
    return true;
}

}  // namespace ProducerHost
