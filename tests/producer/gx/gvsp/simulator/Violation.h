// A broken rule, as the rules report it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gvspsim {

struct Violation {
    int rule = 0;
    std::string kind;  // counts alike violations together
    std::string text;
    std::vector<uint64_t> blockIds;
    bool inForgedRun = false;
    // How far it goes, in frames: one for a frame lost, twice or late, more for a forger's
    // cost beyond its allowance.
    uint32_t extent = 1;
};

inline Violation MakeViolation(int rule, std::string kind, std::string text, std::vector<uint64_t> blockIds,
                               bool inForgedRun) {
    Violation v;
    v.rule = rule;
    v.kind = std::move(kind);
    if (inForgedRun)
        v.kind += " [with forger]";
    v.text = std::move(text);
    v.blockIds = std::move(blockIds);
    v.inForgedRun = inForgedRun;
    return v;
}

}  // namespace gvspsim
