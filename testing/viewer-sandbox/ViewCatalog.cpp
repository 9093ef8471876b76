/*
 * Keeps a fixed table of hostable views, each with a command-line name, a window title, a --list
 * description and a factory. Every factory wraps its view in InstrumentedView, so each kind fills
 * its ViewStats. The table is built on the first call, and lookups return pointers into it.
 */
#include "ViewCatalog.h"

#include "ClearView.h"
#include "ConfidenceMapView.h"
#include "InstrumentedView.h"
#include "IntensityImageView.h"
#include "RangeMapView.h"

const std::vector<ViewKind>& viewKinds()
{
    // A function-local static, so it is built exactly once, on first use, and lives until the
    // program exits; the returned references and pointers therefore never dangle.
    static const std::vector<ViewKind> kinds = {
        {"intensity", "Intensity Image", "the intensity image (IntensityImageView)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<IntensityImageView>(stats); }},
        {"confidence", "Confidence Map", "the confidence image (ConfidenceMapView)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<ConfidenceMapView>(stats); }},
        {"range-gray", "Depth Map", "the grey range map of z (RangeMapView 0, false)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<RangeMapView>(stats, 0, false); }},
        {"range-color", "Depth Map", "the colour range map of z (RangeMapView 1, false)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<RangeMapView>(stats, 1, false); }},
        {"clear", "Clear", "an OpenGL widget that only clears: the baseline of a layout",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<ClearView>(stats); }},
    };
    return kinds;
}

// A linear search by exact, case-sensitive name; the pointer it returns points into the static
// table.
const ViewKind* findViewKind(const QString& name)
{
    for (const ViewKind& kind : viewKinds()) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}
