// Makes a byte string valid UTF-8 so that texts handed to consumers never carry broken
// sequences: valid sequences stay, every other byte b becomes U+DC00 + b (three bytes).
#pragma once

#include <string>

namespace GxImp {

std::string ToValidatedUtf8(const std::string& bytes);

}  // namespace GxImp
