// nivraFeatureDumper: writes every GenICam feature of the first camera of the Nivra
// producer (or of the generic GigE Vision producer) with its properties and values.

#include "DumpFeatures.h"
#include "DumpOptions.h"
#include "file_output/FdStreamBuffer.h"

#include <GenTLCamera.h>
#include <GenICam/GCException.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>

namespace {

namespace po = boost::program_options;
using GenTLConsumerImplHelper::CGEVCamera;
using GenTLConsumerImplHelper::CNivraCameraT;
using GenTLConsumerImplHelper::GEVProducerName;
using GenTLConsumerImplHelper::NivraVeldoProducerName;

// A standard stream the program was started without is taken by /dev/null opened for
// reading: otherwise the producer's next socket or the dump file would get its number, and
// text meant for standard output would go there. Writes to it fail as to a closed stream.
void HoldClosedStandardStreams() {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != stream) {
            ::dup2(placeholder, stream);
            ::close(placeholder);
        }
    }
}

// Standard output through a buffer that keeps the reason of a failed write, for as long as
// the object lives.
class StandardOutputBuffer {
public:
    StandardOutputBuffer() : previous_(std::cout.rdbuf(&buffer_)) {}
    ~StandardOutputBuffer() {
        std::cout.flush();
        std::cout.rdbuf(previous_);
    }
    StandardOutputBuffer(const StandardOutputBuffer&) = delete;
    StandardOutputBuffer& operator=(const StandardOutputBuffer&) = delete;

    // Whether everything written reached standard output; says why not on standard error.
    bool Written() {
        std::cout.flush();
        if (!buffer_.Error() && std::cout)
            return true;
        std::cerr << "Cannot write standard output";
        if (buffer_.Error())
            std::cerr << ": " << std::strerror(buffer_.Error());
        std::cerr << std::endl;
        return false;
    }

private:
    FileOutput::FdStreamBuffer buffer_{STDOUT_FILENO};
    std::streambuf* previous_;
};

int ExitStatusOf(int dumpResult) {
    return dumpResult == FeatureDumper::kDumpWritten ? FeatureDumper::kExitSuccess : FeatureDumper::kExitFailure;
}

// Up to and with the first newline; a closed or ended standard input ends the wait too.
void WaitForEnter() {
    std::cout << '\n' << "Press Enter to exit." << std::endl;
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

int Run(int argc, char** argv) {
    const po::options_description description = FeatureDumper::MakeOptionsDescription();
    po::variables_map options;
    try {
        options = FeatureDumper::ParseCommandLine(argc, argv, description);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        std::cout << description << std::endl;
        return FeatureDumper::kExitUsage;
    }
    if (options.count("help")) {
        std::cout << description << std::endl << FeatureDumper::kExitStatusHelp;
        return FeatureDumper::kExitUsage;
    }
    if (options.count("use-gev-producer"))
        return ExitStatusOf(FeatureDumper::DumpFeatures<CGEVCamera>(options, GEVProducerName));
    const int result = FeatureDumper::DumpFeatures<CNivraCameraT>(options, NivraVeldoProducerName);
    // A prompt on a standard output that refused the dump would wait for nobody, and its
    // failed write would say the failure a second time.
    if (!options.count("save") && result != FeatureDumper::kStandardOutputFailed)
        WaitForEnter();
    return ExitStatusOf(result);
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    StandardOutputBuffer standardOutput;
    int status = FeatureDumper::kExitFailure;
    // Nothing may end the program through std::terminate: whatever escapes is reported and
    // ends the run as a failure.
    try {
        status = Run(argc, argv);
    } catch (const GenICam::GenericException& e) {
        std::cerr << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Unknown exception" << std::endl;
    }
    // Output that never arrived is a failure, whatever the run itself says.
    return standardOutput.Written() ? status : FeatureDumper::kExitFailure;
}
