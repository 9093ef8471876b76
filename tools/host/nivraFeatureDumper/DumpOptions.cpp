#include "DumpOptions.h"

#include <boost/program_options/value_semantic.hpp>

#include <string>

namespace FeatureDumper {

namespace po = boost::program_options;

po::options_description MakeOptionsDescription() {
    po::options_description description("Options", 80, 40);
    description.add_options()
        ("help,h", "print help")
        ("save,s", "Saves the result to given path")
        ("file,f", po::value<std::string>()->default_value("FeatureDump.yml"), "The path where the dump is saved.")
        ("use-gev-producer", "Use the generic GEV GenTL producer. By default the nivra producer is used.");
    return description;
}

const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0  the dump was written\n"
    "  1  help was printed, or the command line is wrong\n"
    "  2  no dump: the producer did not start, no camera could be opened, the camera\n"
    "     was lost, or the dump or its file could not be written; also whenever\n"
    "     standard output could not be written\n";

}  // namespace FeatureDumper
