// One run of the dump over a camera type of the consumer helper, which fixes the producer
// file: start the producer, open the first camera (the smallest serial number), write the
// dump to standard output or to the file, close the camera. The producer stays open until
// the process exits.
#pragma once

#include "FeatureDump.h"

#include <GenICam/GCException.h>

#include <boost/program_options/variables_map.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace FeatureDumper {

constexpr int kDumpWritten = 0;
constexpr int kDumpFailed = 1;

namespace Internal {

// Why a file could not be created or written, as the C library tells it.
inline std::string FileFailure(const char* what, const std::string& path, int error) {
    std::string text = std::string(what) + " '" + path + "'";
    if (error)
        text += std::string(": ") + std::strerror(error);
    return text;
}

// Writes the dump into `path`; on failure the file keeps what was written and the
// reason is thrown as a standard exception.
inline void WriteDumpFile(const std::string& path, GenApi::INodeMap* nodeMap) {
    std::cout << "Write results to file: " << path << std::endl;
    errno = 0;
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        throw std::runtime_error(FileFailure("Cannot create the file", path, errno));
    WriteHeader(file, nodeMap);
    errno = 0;
    file.close();
    // Every line is flushed, so a full disk shows up by now at the latest.
    if (file.fail())
        throw std::runtime_error(FileFailure("Cannot write the file", path, errno));
    std::cout << "File is written and closed." << std::endl;
}

}  // namespace Internal

// kDumpWritten when the dump was written and the camera closed, kDumpFailed when an error
// ended the run (the reason is on standard error). Features that cannot be read are not
// such an error: they leave their error lines in the dump.
template <class Camera>
int DumpFeatures(boost::program_options::variables_map options) {
    Camera camera;
    try {
        Camera::InitProducer();
    } catch (const GenICam::GenericException& e) {
        std::cerr << "Failed to start the GenTL producer: " << e.GetDescription() << std::endl;
        return kDumpFailed;
    } catch (const std::exception& e) {
        std::cerr << "Failed to start the GenTL producer: " << e.what() << std::endl;
        return kDumpFailed;
    }

    try {
        camera.OpenFirstCamera();
    } catch (const GenICam::RuntimeException& e) {
        std::cerr << e.what() << std::endl;
        return kDumpFailed;
    } catch (...) {
        std::cerr << "Error in OpenFirstCamera" << std::endl;
        return kDumpFailed;
    }

    try {
        if (options.count("save"))
            Internal::WriteDumpFile(options["file"].as<std::string>(), camera.GetDeviceNodeMap());
        else
            WriteHeader(std::cout, camera.GetDeviceNodeMap());
    } catch (const GenICam::GenericException& e) {
        std::cerr << "Failed to dump features: " << e.GetDescription() << std::endl;
        return kDumpFailed;
    } catch (const std::exception& e) {
        std::cerr << "Failed to dump features: " << e.what() << std::endl;
        return kDumpFailed;
    }
    // The camera object's destructor closes the camera on the ways out above.
    camera.Close();
    return kDumpWritten;
}

}  // namespace FeatureDumper
