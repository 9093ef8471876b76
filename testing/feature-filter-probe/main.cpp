// Applies the feature filter to a small node map from wherever this program was copied to,
// so that tests choose what lies in "../share/veldo/viewer/" beside it.
//
//   feature-filter-probe <model name>
//
// Prints "result 0|1", then "node <name> <visibility> <access mode>" per node (GenApi's
// numbers). Warnings go to standard error as Qt writes them. A resource
// ":/veldoqtwidgets/Resources/ProbeModel_Filter.xml" is built in, as a model-specific file
// of the widget library would be.
#include "FeatureFilter.h"

#include <GenApi/NodeMapBuilder.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const kNodeNames[] = {"Gain",
                                  "ExposureTime",
                                  "TestPattern",
                                  "DeviceScanType",
                                  "GevSCPHostPort",
                                  "AcquisitionMode",
                                  "AcquisitionStart",
                                  "GevGVSPExtendedIDMode",
                                  "Trap"};

std::unique_ptr<GenApi::CNodeMapImpl> buildNodeMap(const char* modelName)
{
    GenApi::CNodeMapBuilder builder;
    builder.Integer("Gain", 1).SetLimits(0, 10);
    builder.Float("ExposureTime", 100.0).SetLimits(1.0, 1000.0);
    builder.Enumeration("TestPattern", {{"Off", 0}, {"Ramp", 1}});
    builder.Enumeration("DeviceScanType", {{"Areascan", 0}});
    builder.Integer("GevSCPHostPort", 5000).SetLimits(0, 65535);
    builder.Enumeration("AcquisitionMode", {{"Continuous", 0}});
    builder.Command("AcquisitionStart");
    builder.Boolean("GevGVSPExtendedIDMode", false);
    builder.Integer("Trap", 0);
    builder.Category("Root", {"Gain", "ExposureTime", "TestPattern", "DeviceScanType", "GevSCPHostPort",
                              "AcquisitionMode", "AcquisitionStart", "GevGVSPExtendedIDMode", "Trap"});
    builder.Map().SetModelName(modelName);
    return builder.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: feature-filter-probe <model name>\n");
        return 2;
    }
    Q_INIT_RESOURCE(ProbeFilters);
    std::unique_ptr<GenApi::CNodeMapImpl> nodeMap = buildNodeMap(argv[1]);
    const bool result = applyFeatureFilter(nodeMap.get());
    std::printf("result %d\n", result ? 1 : 0);
    for (const char* name : kNodeNames) {
        const GenApi::INode* node = nodeMap->GetNode(name);
        std::printf("node %s %d %d\n", name, static_cast<int>(node->GetVisibility()),
                    static_cast<int>(node->GetAccessMode()));
    }
    return 0;
}
