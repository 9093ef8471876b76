#include "ViewCatalog.h"

#include "BareOsgView.h"
#include "ClearView.h"
#include "ConfidenceMapView.h"
#include "InstrumentedView.h"
#include "IntensityImageView.h"
#include "PointCloudView.h"
#include "RangeMapView.h"

const std::vector<ViewKind>& viewKinds()
{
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
        {"cloud-1", "Point Cloud", "the point cloud in intensity grey (PointCloudView 1)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<PointCloudView>(stats, 1); }},
        {"cloud-2", "Point Cloud", "the point cloud in range colours of the radial distance (PointCloudView 2)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<PointCloudView>(stats, 2); }},
        {"cloud-3", "Point Cloud", "the point cloud in range colours of z (PointCloudView 3)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<PointCloudView>(stats, 3); }},
        {"cloud-4", "Point Cloud", "the point cloud in range colours shaded by intensity (PointCloudView 4)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<PointCloudView>(stats, 4); }},
        {"cloud-white", "Point Cloud", "the point cloud in white (PointCloudView 0)",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<PointCloudView>(stats, 0); }},
        {"bare-osg", "Bare OSG", "the same arrays drawn by a plain OSG viewer: the baseline of the point clouds",
         [](ViewStats& stats) -> ViewBase* { return new InstrumentedView<BareOsgView>(stats); }},
    };
    return kinds;
}

const ViewKind* findViewKind(const QString& name)
{
    for (const ViewKind& kind : viewKinds()) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}
