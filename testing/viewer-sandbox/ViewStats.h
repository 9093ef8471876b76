// What the sandbox measures of one view: frames accepted (the prepare step ran), shown
// (doUpdate ran) and painted (paint events of its OpenGL widgets), and the GUI thread's time
// in doUpdate and in each paint (with glFinish, so the GPU's or llvmpipe's work counts).
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct ViewStats {
    QString name;
    std::atomic<uint64_t> accepted{0};  // pool threads
    uint64_t shown = 0;                 // GUI thread, like everything below
    uint64_t painted = 0;
    std::vector<double> updateMs;
    std::vector<double> paintMs;
    // The GUI thread's own CPU time in each paint (glFinish included).
    std::vector<double> paintCpuMs;
    // Clicks on a point-cloud view after the measured seconds (--clicks).
    std::vector<double> clickMs;
    uint64_t clickPicks = 0;

    // The warm-up's figures are not counted.
    void reset()
    {
        accepted.store(0);
        shown = 0;
        painted = 0;
        updateMs.clear();
        paintMs.clear();
        paintCpuMs.clear();
    }
};
