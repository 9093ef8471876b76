// nivraFeatureDumper: writes every GenICam feature of the first camera of the Nivra
// producer (or of the generic GigE Vision producer) with its properties and values.

#include "DumpFeatures.h"
#include "DumpOptions.h"

#include <GenTLCamera.h>
#include <GenICam/GCException.h>

#include <boost/program_options/parsers.hpp>

#include <exception>
#include <iostream>
#include <limits>

namespace {

namespace po = boost::program_options;
using GenTLConsumerImplHelper::CGEVCamera;
using GenTLConsumerImplHelper::CNivraCameraT;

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
        po::store(po::parse_command_line(argc, argv, description), options);
        po::notify(options);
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
        return ExitStatusOf(FeatureDumper::DumpFeatures<CGEVCamera>(options));
    const int result = FeatureDumper::DumpFeatures<CNivraCameraT>(options);
    if (!options.count("save"))
        WaitForEnter();
    return ExitStatusOf(result);
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing may end the program through std::terminate: whatever escapes is reported and
    // ends the run as a failure.
    try {
        return Run(argc, argv);
    } catch (const GenICam::GenericException& e) {
        std::cerr << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Unknown exception" << std::endl;
    }
    return FeatureDumper::kExitFailure;
}
