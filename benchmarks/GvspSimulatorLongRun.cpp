// The reassembly library against many scenarios of the stream simulator of the tests
// (tests/producer/gx/gvsp/simulator): by default 100,000 from seed 1, with a tally of the
// failing scenarios by kind and by trait (consumer-holds, late-answers, ...), each by rule;
// of the rules they broke, by rule and by kind of violation; the scripts of the first failing
// scenarios, and a line for each failing one. Any of them runs alone with its script:
//   build/benchmarks/gvsp-simulator-long-run 1 SEED 1
//   build/benchmarks/gvsp-simulator-long-run [SCENARIOS [FIRST_SEED [SCRIPTS]]]
#include "Campaign.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const auto argument = [&](int index, uint64_t otherwise) {
        return argc > index ? std::stoull(argv[index], nullptr, 0) : otherwise;
    };
    const uint64_t count = argument(1, 100000);
    const uint64_t firstSeed = argument(2, 1);
    const uint64_t scripts = argument(3, 3);
    const auto start = std::chrono::steady_clock::now();
    const gvspsim::CampaignSummary summary = gvspsim::RunCampaign(firstSeed, count, scripts, &std::cerr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const std::string& script : summary.scripts)
        std::cout << script << "\n";
    std::cout << "Every failing scenario:\n";
    for (const std::string& line : summary.failures)
        std::cout << "  " << line << "\n";
    std::cout << "\n";
    summary.Print(std::cout);
    std::cout << "in " << took.count() << " s\n";
    return summary.failing == 0 ? 0 : 1;
}
