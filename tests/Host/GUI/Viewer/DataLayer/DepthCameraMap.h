// Device node maps of a time-of-flight camera built in code: the coordinate selector with
// an invalid-data flag and a value per coordinate (as a camera keeps them), "Rectification",
// the depth range, exposure, temporal filter and recommended host version. Each part can be
// left out or made read-only, so tests see what a camera without it does.
#pragma once

#include <GenApi/NodeMapBuilder.h>

#include <array>
#include <memory>
#include <string>

namespace data_layer_tests {

struct DepthCameraSpec {
    bool selector = true;
    bool selectorWritable = true;
    bool coordinateCAvailable = true;
    bool flag = true;
    bool flagValue = true;
    bool flagWritable = true;
    bool value = true;
    bool rectification = true;
    const char* recommendedVersion = "4.7.3";  // null: the camera has none
};

// The selector's entries, in the order of their values.
inline constexpr const char* kCoordinates[] = {"CoordinateA", "CoordinateB", "CoordinateC"};

class DepthCameraMap {
public:
    // The selector starts on CoordinateA; the invalid-data values are 7, 8 and -1.5 for A, B and C.
    explicit DepthCameraMap(const DepthCameraSpec& spec = {})
    {
        using namespace GenApi;
        CNodeMapBuilder b;
        if (spec.selector) {
            b.Enumeration("Scan3dCoordinateSelector", {{kCoordinates[0], 0},
                                                       {kCoordinates[1], 1},
                                                       {kCoordinates[2], 2, spec.coordinateCAvailable ? RO : NA}})
                .SetAccessMode(spec.selectorWritable ? RW : RO);
        }
        if (spec.flag) {
            b.Boolean("Scan3dInvalidDataFlag", spec.flagValue).SetAccessMode(spec.flagWritable ? RW : RO);
        }
        if (spec.value) {
            b.Float("Scan3dInvalidDataValue");
        }
        if (spec.selector && spec.flag && spec.value) {
            b.Selector("Scan3dCoordinateSelector", {"Scan3dInvalidDataFlag", "Scan3dInvalidDataValue"});
        } else if (spec.selector && spec.flag) {
            b.Selector("Scan3dCoordinateSelector", {"Scan3dInvalidDataFlag"});
        } else if (spec.selector && spec.value) {
            b.Selector("Scan3dCoordinateSelector", {"Scan3dInvalidDataValue"});
        }
        if (spec.rectification) {
            b.Enumeration("Rectification", {{"Off", 0}, {"On", 1}});
        }
        b.Integer("DepthMin", 100);
        b.Integer("DepthMax", 10000);
        b.Float("ExposureTime", 1000);
        b.Boolean("TemporalFilter", true);
        if (spec.recommendedVersion) {
            b.String("RecommendedHostSoftwareVersion", spec.recommendedVersion).SetAccessMode(RO);
        }
        b.Category("Root", {});
        map_ = b.Build();

        auto* value = dynamic_cast<CFloatNode*>(map_->FindNode("Scan3dInvalidDataValue"));
        auto* selector = dynamic_cast<CEnumerationNode*>(map_->FindNode("Scan3dCoordinateSelector"));
        if (value) {
            // Without a selector the camera has the z coordinate's value only.
            const auto index = [selector] { return selector ? static_cast<size_t>(selector->GetIntValue()) : size_t{2}; };
            value->SetSource({[this, index] { return values_.at(index()); },
                              [this, index](double written) { values_.at(index()) = written; }});
        }
    }
    DepthCameraMap(const DepthCameraMap&) = delete;
    DepthCameraMap& operator=(const DepthCameraMap&) = delete;

    GenApi::INodeMap* map() const { return map_.get(); }
    GenApi::CNodeBase* node(const char* name) const { return map_->FindNode(name); }
    template <class Pointer>
    Pointer get(const char* name) const
    {
        return Pointer(map_->GetNode(name));
    }
    // The invalid-data value the camera keeps for a coordinate (0 A, 1 B, 2 C).
    double& valueAt(int coordinate) { return values_.at(static_cast<size_t>(coordinate)); }
    std::string selected() const
    {
        return GenApi::CEnumerationPtr(map_->GetNode("Scan3dCoordinateSelector"))->ToString().c_str();
    }

private:
    std::array<double, 3> values_{{7.0, 8.0, -1.5}};
    std::unique_ptr<GenApi::CNodeMapImpl> map_;
};

}  // namespace data_layer_tests
