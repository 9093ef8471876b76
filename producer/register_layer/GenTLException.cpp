/*
 * Builds the exception from its message and keeps the GenTL error code beside it.
 */
#include "register_layer/GenTLException.h"

namespace ProducerHost {

GenTLException::GenTLException(const std::string& message, int32_t errorCode)
    : std::runtime_error(message), errorCode_(errorCode) {}

}  // namespace ProducerHost
