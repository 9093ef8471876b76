// A failure that carries the GenTL error code a caller should report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ProducerHost {

class GenTLException : public std::runtime_error {
public:
    GenTLException(const std::string& message, int32_t errorCode);

    int32_t errorCode() const noexcept { return errorCode_; }

private:
    int32_t errorCode_;
};

}  // namespace ProducerHost
