// One run of the dump over a camera type of the consumer helper, which fixes the producer
// file: start the producer, open the first camera (the smallest serial number), write the
// dump to standard output or to the file, close the camera. The producer stays open until
// the process exits.
#pragma once

#include "FeatureDump.h"
#include "file_output/DumpFile.h"
#include "file_output/FdStreamBuffer.h"
#include "producer_search/ProducerSearch.h"

#include <GenICam/GCException.h>

#include <boost/program_options/variables_map.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace FeatureDumper {

constexpr int kDumpWritten = 0;
constexpr int kDumpFailed = 1;
// The dump could not be written to standard output, which standard error has said: nothing
// else written there would reach anyone.
constexpr int kStandardOutputFailed = 2;

// Standard error's line when the first camera could not be opened for a reason other than
// a GenICam RuntimeException, whose description speaks for itself; the reason follows where
// there is one.
constexpr char kOpenFailed[] = "Error in OpenFirstCamera";

namespace Internal {

// A camera that went away during the dump left error lines where its features were:
// that is no dump of the camera.
template <class Camera>
void CheckCameraStayed(Camera& camera) {
    if (!camera.IsConnected())
        throw std::runtime_error("The camera was lost during the dump.");
}

// Writes the dump into `path`, which keeps what it held unless the whole dump was written.
// Returns the count of errors in the dump.
template <class Camera>
size_t WriteDumpFile(const std::string& path, Camera& camera) {
    std::cout << "Write results to file: " << path << std::endl;
    FileOutput::DumpFile file(path);
    const size_t failures = WriteHeader(file.Stream(), camera.GetDeviceNodeMap());
    CheckCameraStayed(camera);
    file.Commit();
    std::cout << "File is written and closed." << std::endl;
    return failures;
}

class StandardOutputFailure : public std::runtime_error {
public:
    explicit StandardOutputFailure(int error)
        : std::runtime_error(std::string("Cannot write standard output: ") + std::strerror(error)) {}
};

// Writes the dump to standard output; throws StandardOutputFailure when it could not be
// written there. Returns the count of errors in the dump.
template <class Camera>
size_t WriteDumpToStandardOutput(Camera& camera) {
    std::cout.flush();
    FileOutput::FdStreamBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    const size_t failures = WriteHeader(out, camera.GetDeviceNodeMap());
    out.flush();
    if (buffer.Error())
        throw StandardOutputFailure(buffer.Error());
    CheckCameraStayed(camera);
    return failures;
}

// Standard error's lines when the producer did not start: the file looked for, where it
// was looked for and what each folder held, and the failure's own text.
inline void ReportProducerFailure(const char* producerFile, const std::string& failure) {
    std::cerr << ProducerSearch::Explain(producerFile, std::getenv(ProducerSearch::kSearchPathVariable), failure)
              << std::endl;
}

// The last word of a dump that holds errors, on standard error, so that nobody takes it
// for a whole one.
inline void ReportFailedFeatures(size_t failures) {
    if (failures == 1)
        std::cerr << "Failed to dump 1 feature: its entry in the dump holds the error." << std::endl;
    else if (failures > 1)
        std::cerr << "Failed to dump " << failures << " features: their entries in the dump hold the error."
                  << std::endl;
}

}  // namespace Internal

// The dump of the first camera of a started producer, with the results of DumpFeatures.
template <class Camera>
int DumpFirstCamera(Camera& camera, const boost::program_options::variables_map& options) {
    try {
        camera.OpenFirstCamera();
    } catch (const GenICam::RuntimeException& e) {
        // The description alone: the source location that what() adds is of the machine
        // that built the tool and tells a user nothing.
        std::cerr << e.GetDescription() << std::endl;
        return kDumpFailed;
    } catch (const GenICam::GenericException& e) {
        // A camera document the loader refuses (past a size bound, or no GenApi) arrives
        // here, and its description is the only place that says why.
        std::cerr << kOpenFailed << ": " << e.GetDescription() << std::endl;
        return kDumpFailed;
    } catch (const std::exception& e) {
        std::cerr << kOpenFailed << ": " << e.what() << std::endl;
        return kDumpFailed;
    } catch (...) {
        std::cerr << kOpenFailed << std::endl;
        return kDumpFailed;
    }

    size_t failures = 0;
    try {
        if (options.count("save"))
            failures = Internal::WriteDumpFile(options["file"].as<std::string>(), camera);
        else
            failures = Internal::WriteDumpToStandardOutput(camera);
    } catch (const Internal::StandardOutputFailure& e) {
        std::cerr << "Failed to dump features: " << e.what() << std::endl;
        return kStandardOutputFailed;
    } catch (const GenICam::GenericException& e) {
        std::cerr << "Failed to dump features: " << e.GetDescription() << std::endl;
        return kDumpFailed;
    } catch (const std::exception& e) {
        std::cerr << "Failed to dump features: " << e.what() << std::endl;
        return kDumpFailed;
    }
    // The camera object's destructor closes the camera on the ways out above.
    camera.Close();
    Internal::ReportFailedFeatures(failures);
    return kDumpWritten;
}

// kDumpWritten when the dump was written and the camera closed, kDumpFailed when an error
// ended the run and kStandardOutputFailed when standard output refused the dump (the reason
// is on standard error). Features that cannot be read are not such an error: the dump holds
// their errors in their place and is whole otherwise, and standard error ends with how many
// there are. `producerFile` is the file the camera type loads, for the report when it does
// not start.
template <class Camera>
int DumpFeatures(boost::program_options::variables_map options, const char* producerFile) {
    Camera camera;
    try {
        Camera::InitProducer();
    } catch (const GenICam::GenericException& e) {
        Internal::ReportProducerFailure(producerFile, e.GetDescription());
        return kDumpFailed;
    } catch (const std::exception& e) {
        Internal::ReportProducerFailure(producerFile, e.what());
        return kDumpFailed;
    }
    return DumpFirstCamera(camera, options);
}

}  // namespace FeatureDumper
