#include "DumpOptions.h"

#include <boost/program_options/errors.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <string>

namespace FeatureDumper {

namespace po = boost::program_options;

po::options_description MakeOptionsDescription() {
    po::options_description description("Options", 80, 40);
    description.add_options()
        ("help,h", "print help")
        ("save,s", "Saves the result to the path of --file")
        ("file,f", po::value<std::string>()->default_value("FeatureDump.yml"), "The path where --save saves the dump.")
        ("use-gev-producer", "Use the generic GEV GenTL producer. By default the nivra producer is used.");
    return description;
}

po::variables_map ParseCommandLine(int argc, const char* const argv[], const po::options_description& description) {
    const po::parsed_options parsed = po::parse_command_line(argc, argv, description);
    // The tool takes nothing but options. A word between them is most likely the path meant
    // for --file, and passing over it would put the dump elsewhere than asked.
    for (const std::string& stray : po::collect_unrecognized(parsed.options, po::include_positional))
        throw po::error("unexpected argument '" + stray + "': not an option (a path to save the dump to follows --file)");
    po::variables_map options;
    po::store(parsed, options);
    po::notify(options);
    // Without --save the dump goes to standard output: a path given for it would be passed
    // over, and the file asked for never written.
    if (!options.count("help") && !options["file"].defaulted() && !options.count("save"))
        throw po::error("--file '" + options["file"].as<std::string>() +
                        "' needs --save (-s): without it the dump goes to standard output");
    return options;
}

const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0  the dump was written; a feature that could not be read holds its error in\n"
    "     the dump, and standard error ends with how many did\n"
    "  1  help was printed, or the command line is wrong\n"
    "  2  no dump: the producer did not start, no camera could be opened, the camera\n"
    "     was lost, or the dump or its file could not be written; also whenever\n"
    "     standard output could not be written\n";

}  // namespace FeatureDumper
