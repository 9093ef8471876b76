// The command line of nivraFeatureDumper and its exit statuses.
#pragma once

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

namespace FeatureDumper {

// 0: the dump was written (features that could not be read hold their errors in it);
// 1: help was asked for or the command line was wrong;
// 2: no dump (the producer did not start, no camera could be opened, the camera was lost,
// the dump or its file failed, or an unexpected error), or standard output failed.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

// help (h), save (s), file (f, default "FeatureDump.yml"), use-gev-producer.
boost::program_options::options_description MakeOptionsDescription();

// The options of a command line. Throws an exception whose what() names what is wrong: an
// unknown option, an option without its value, an argument that is no option at all, or a
// --file without --save (unless help is asked for).
boost::program_options::variables_map ParseCommandLine(
    int argc, const char* const argv[], const boost::program_options::options_description& description);

// What --help prints after the options: the exit statuses above.
extern const char kExitStatusHelp[];

}  // namespace FeatureDumper
