// A camera built on CNodeMapBuilder with multi-part image components as GenICam describes
// them: "ComponentSelector" picks the component whose "ComponentEnable" and "PixelFormat"
// the two nodes show, and each component offers only its own pixel formats (the others'
// entries are unavailable while it is selected). Beside them "Scan3dProcessing",
// "TriggerMode" and a "Width" that nothing should write. Which of these exist and which are
// read-only is chosen per camera.
#pragma once

#include <GenApi/NodeMapBuilder.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace camera_control_tests {

// One component as the selector lists it. Its position in CameraShape::components is its selector
// value, and the first one is selected at start.
struct Component {
    std::string name;
    std::vector<std::string> formats;  // offered, the first is current at start
    bool available = true;             // false: the selector's entry is there but not available
};

// Which nodes the camera has and which are read-only. With the defaults, Confidence and Intensity
// both offer Mono16, so that one PixelFormat entry is available under two components.
struct CameraShape {
    std::vector<Component> components{{"Range", {"Coord3D_C16", "Coord3D_ABC32f"}},
                                      {"Intensity", {"Mono8", "Mono16"}},
                                      {"Confidence", {"Confidence8", "Confidence16", "Mono16"}}};
    // A false flag leaves that node out of the map and out of Root. The ComponentSelector binding
    // further down needs all three of selector, enable and pixelFormat.
    bool selector = true;
    bool enable = true;
    bool pixelFormat = true;
    bool scan3dProcessing = true;
    bool triggerMode = true;
    // These make only the node itself RO. Its entries keep their own access modes, and its value
    // source stays in place.
    bool pixelFormatReadOnly = false;
    bool scan3dProcessingReadOnly = false;
    bool triggerModeReadOnly = false;
};

// What the fake holds per component behind ComponentEnable and PixelFormat. Tests compare it with
// == to see which component a write reached.
struct ComponentState {
    bool enabled = false;
    std::string format;

    bool operator==(const ComponentState& other) const
    {
        return enabled == other.enabled && format == other.format;
    }
};

class FakeComponentCamera {
public:
    // The pixel formats any component may offer, with their PFNC codes.
    static const std::vector<std::pair<std::string, int64_t>>& allFormats()
    {
        // This is built once, on first call. Its order is the order of the PixelFormat entries.
        static const std::vector<std::pair<std::string, int64_t>> formats{
            {"Mono8", 0x01080001},        {"Mono16", 0x01100007},      {"Coord3D_C16", 0x011000B8},
            {"Coord3D_ABC32f", 0x026000C0}, {"Confidence8", 0x010800C6}, {"Confidence16", 0x011000C7}};
        return formats;
    }

    // The node sources below capture this, so the map reads and writes this object's states_ and
    // selected_, not a copy of them.
    explicit FakeComponentCamera(CameraShape shape) : shape_(std::move(shape))
    {
        using namespace GenApi;
        CNodeMapBuilder b;
        // Names go into Root in the order they are pushed, with Width always first.
        std::vector<gcstring> features{"Width"};
        // Nothing should write Width, so writes() is expected never to list it.
        b.Integer("Width", 640);
        for (size_t index = 0; index < shape_.components.size(); ++index) {
            const Component& component = shape_.components[index];
            // States are keyed by name, so a duplicate name shares one state. A component with no
            // formats starts with "Mono8", which offers() does not report for it.
            states_[component.name] = {false, component.formats.empty() ? "Mono8" : component.formats.front()};
        }
        selected_ = shape_.components.empty() ? std::string() : shape_.components.front().name;

        if (shape_.selector) {
            // Created with no entries; they are added by hand so each can take its index as value
            // and its own access mode.
            auto& selector = b.Enumeration("ComponentSelector", {});
            for (size_t index = 0; index < shape_.components.size(); ++index) {
                const Component& component = shape_.components[index];
                // The value is the component's index. With the defaults, Range is 0, Intensity 1
                // and Confidence 2.
                auto& entry = b.Map().Add(std::make_unique<CEnumEntryNode>(
                    b.Map(), "ComponentSelector", component.name.c_str(), static_cast<int64_t>(index)));
                // An unavailable component stays listed at its index (NA), so the values of the
                // components after it do not shift.
                entry.SetAccessMode(component.available ? RO : NA);
                selector.AddEntry(&entry);
                selector.AddChild(&entry);
            }
            // The node stores no value. Reading looks up the index of selected_, and writing uses
            // at(), so a value past the list throws std::out_of_range instead of selecting
            // nothing.
            selector.SetSource({[this] { return indexOf(selected_); },
                                [this](int64_t value) { selected_ = shape_.components.at(value).name; }});
            features.push_back("ComponentSelector");
        }
        if (shape_.enable) {
            // Both sides go through states_[selected_], so after a selector write the same node
            // shows and sets another component's enable.
            b.Boolean("ComponentEnable")
                .SetSource({[this] { return states_[selected_].enabled; },
                            [this](bool value) { states_[selected_].enabled = value; }});
            features.push_back("ComponentEnable");
        }
        if (shape_.pixelFormat) {
            // Every known format gets an entry, whatever the components offer; availability is
            // decided per entry.
            auto& pixelFormat = b.Enumeration("PixelFormat", {});
            for (const auto& format : allFormats()) {
                auto& entry = b.Map().Add(
                    std::make_unique<CEnumEntryNode>(b.Map(), "PixelFormat", format.first.c_str(), format.second));
                const std::string name = format.first;
                // The access mode is asked at read time, so changing the selector changes which
                // entries are available. With Range selected, Coord3D_C16 is RO and Mono8 NA.
                entry.SetAccessModeSource([this, name] { return offers(selected_, name) ? RO : NA; });
                pixelFormat.AddEntry(&entry);
                pixelFormat.AddChild(&entry);
            }
            // The state holds the format's name. Reading maps it to its code, and writing maps the
            // code back. A code that is not in allFormats stores a name codeOf finds nothing for,
            // so it reads back as 0.
            pixelFormat.SetSource({[this] { return codeOf(states_[selected_].format); },
                                   [this](int64_t code) { states_[selected_].format = nameOf(code); }});
            if (shape_.pixelFormatReadOnly) {
                pixelFormat.SetAccessMode(RO);
            }
            features.push_back("PixelFormat");
        }
        // The binding names both selected features, so it is declared only when the selector and
        // both of them exist.
        if (shape_.enable && shape_.selector && shape_.pixelFormat) {
            b.Selector("ComponentSelector", {"ComponentEnable", "PixelFormat"});
        }
        if (shape_.scan3dProcessing) {
            // This one has no source, so its value lives in the node, not in this object.
            auto& processing = b.Boolean("Scan3dProcessing", false);
            if (shape_.scan3dProcessingReadOnly) {
                processing.SetAccessMode(RO);
            }
            features.push_back("Scan3dProcessing");
        }
        if (shape_.triggerMode) {
            auto& trigger = b.Enumeration("TriggerMode", {{"On", 1}, {"Off", 0}});
            if (shape_.triggerModeReadOnly) {
                trigger.SetAccessMode(RO);
            }
            features.push_back("TriggerMode");
        }
        // features holds only nodes that were built, so every FindNode here finds one.
        auto& root = b.Category("Root", {});
        for (const auto& feature : features) {
            root.AddFeature(b.Map().FindNode(feature));
        }
        // map_ owns the nodes, and the nodes own the lambdas that point back at this object.
        map_ = b.Build();
    }

    GenApi::INodeMap* map() const { return map_.get(); }
    // This dereferences FindNode without a check; call has() first for nodes the shape may leave
    // out.
    GenApi::CNodeBase& node(const char* name) const { return *map_->FindNode(name); }
    bool has(const char* name) const { return map_->FindNode(name) != nullptr; }

    // Uses at(): a name no component has throws std::out_of_range.
    ComponentState state(const std::string& component) const { return states_.at(component); }
    const std::string& selected() const { return selected_; }

    // Successful writes per node, for every node that has any.
    std::map<std::string, uint64_t> writes() const
    {
        // Nodes with no writes are left out, so a test can compare the whole map, e.g.
        // {{"ComponentSelector", 1}, {"PixelFormat", 1}}.
        std::map<std::string, uint64_t> counts;
        GenApi::NodeList_t nodes;
        map_->GetNodes(nodes);
        for (GenApi::INode* node : nodes) {
            // The cast is to a reference, so a node that is not a CNodeBase throws std::bad_cast.
            const uint64_t count = dynamic_cast<GenApi::CNodeBase&>(*node).WriteCount();
            if (count > 0) {
                counts[node->GetName().c_str()] = count;
            }
        }
        return counts;
    }

private:
    // Returns the first component with that name. An unknown name gives 0, the first component.
    int64_t indexOf(const std::string& component) const
    {
        for (size_t index = 0; index < shape_.components.size(); ++index) {
            if (shape_.components[index].name == component) {
                return static_cast<int64_t>(index);
            }
        }
        return 0;
    }

    // An unknown component offers nothing. With duplicate names, the formats of all of them count.
    bool offers(const std::string& component, const std::string& format) const
    {
        for (const Component& candidate : shape_.components) {
            if (candidate.name == component) {
                for (const auto& offered : candidate.formats) {
                    if (offered == format) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // A name that is not in the table gives 0.
    static int64_t codeOf(const std::string& format)
    {
        for (const auto& known : allFormats()) {
            if (known.first == format) {
                return known.second;
            }
        }
        return 0;
    }

    // A code that is not in the table gives an empty name.
    static std::string nameOf(int64_t code)
    {
        for (const auto& known : allFormats()) {
            if (known.second == code) {
                return known.first;
            }
        }
        return std::string();
    }

    // Kept because the lambdas read the components at call time.
    CameraShape shape_;
    std::map<std::string, ComponentState> states_;
    std::string selected_;
    // Declared last, so it is destroyed first, before the states_ and selected_ that its node
    // sources use.
    std::unique_ptr<GenApi::CNodeMapImpl> map_;
};

}  // namespace camera_control_tests
