// Values the module bases take from an information object's private commands, for
// filling their registers. Both follow the rule of InfoToString (InfoCopy.h): the answer
// counts only when the call succeeds with the expected type and a non-zero size.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

// The text of a private string command; empty when there is no object or no fitting answer.
std::string PrivateInfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd);

// The value of a private INT32 command; 0 when there is no object or no fitting answer.
int32_t PrivateInfoToInt32(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd);
