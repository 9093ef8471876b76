// A zip archive holding one deflated file: how a camera ships its GenApi file zipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

std::vector<std::uint8_t> ZipSingleFile(const std::string& fileName, const std::string& content);

// Reads back the first file of an archive made by ZipSingleFile (or any archive whose
// first entry is stored or deflated); nullopt when it is not such an archive.
std::optional<std::string> UnzipFirstFile(const std::vector<std::uint8_t>& archive);

}  // namespace camsim
