// The producer's identity, shared by its system information and every host module's port.
#pragma once

#include <cstdint>

inline constexpr const char* kProducerSystemId = "GenTLProducerNivraSystem";
inline constexpr const char* kProducerVendor = "Korvel";
inline constexpr const char* kProducerModel = "GenTL Producer for Korvel Nivra-Q4 cameras";
inline constexpr const char* kProducerVersion = "4.7.3.0";
inline constexpr const char* kProducerTLType = "GEV";
inline constexpr int32_t kProducerTLTypeValue = 0;  // GigEVision in the System document's TLType
inline constexpr const char* kProducerDisplayName = "nivra";
