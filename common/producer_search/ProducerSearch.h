// Why a GenTL producer did not start, in words for the user: the producer file looked for,
// the folders of GENICAM_GENTL64_PATH looked in and what each holds, and the failure the
// consumer helper reported.
//
// The folders are those the consumer helper's loader tries, in its order, after the file's
// bare name (left to the system's library search). Each is looked at again after the
// failure: a folder that is missing or holds no producer file says so; for a producer file
// found, the dynamic loader says why it cannot load it, or that it is the one loaded (the
// failure then came after loading: a missing function, the producer's own start, its
// transport layer or interface). Nothing is loaded that the consumer helper did not try.
#pragma once

#include <string>
#include <vector>

namespace ProducerSearch {

constexpr char kSearchPathVariable[] = "GENICAM_GENTL64_PATH";

// The folders of a search path in the loader's order: split at ':', empty pieces left out.
std::vector<std::string> Folders(const std::string& searchPath);

// The lines, joined by newlines, that explain a failed start of the producer file
// `fileName`, with the search path as the process has it (`searchPath` null: the variable
// is not set) and the failure's own text.
std::string Explain(const char* fileName, const char* searchPath, const std::string& failure);

// The path of the producer file the process has loaded, by its name or from one of the
// folders; empty when none.
std::string LoadedProducer(const std::string& fileName, const std::vector<std::string>& searched);

// What one folder holds of the producer file, given the file loaded (empty: none).
std::string Finding(const std::string& folder, const std::string& fileName, const std::string& loaded);

}  // namespace ProducerSearch
