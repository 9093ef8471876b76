// A camera built on CNodeMapBuilder with settings of every kind and, by choice, an SFNC 2
// sequencer (Sequencer*), a legacy one (Sequence*) or none. A set is a store of the
// settings: loading one copies it into the live settings, saving or storing one copies the
// live settings into it. As on real cameras, SFNC 2 sets can be saved only in sequencer
// configuration mode.
#pragma once

#include <GenApi/NodeMapBuilder.h>
#include <GenApi/Pointer.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace feature_file_tests {

struct Settings {
    int64_t depthMin = 500;
    double exposureTime = 1000;
    bool temporalFilter = false;
    int64_t operatingMode = 0;  // Standard
    std::string comment = "plain";

    bool operator==(const Settings& other) const {
        return depthMin == other.depthMin && exposureTime == other.exposureTime &&
               temporalFilter == other.temporalFilter && operatingMode == other.operatingMode &&
               comment == other.comment;
    }
};

// Settings that differ in every value from those of another set number.
inline Settings SetSettings(int set) {
    return {1000 + 100 * set, 250.5 * (set + 1), set % 2 == 1, set % 3, "set " + std::to_string(set)};
}

// Sfnc2NoSets: a camera of SFNC 2 (DeviceSFNCVersionMajor 2) without sequencer features.
enum class Sequencer { None, Sfnc2, Legacy, Sfnc2NoSets };

class FakeSequencerCamera {
public:
    explicit FakeSequencerCamera(Sequencer kind, int setCount = -1) : sets(Count(kind, setCount)) {
        using namespace GenApi;
        CNodeMapBuilder b;
        if (kind == Sequencer::Sfnc2 || kind == Sequencer::Sfnc2NoSets)
            b.Integer("DeviceSFNCVersionMajor", 2).SetAccessMode(RO);
        const int64_t lastSet = std::max<int64_t>(0, static_cast<int64_t>(sets.size()) - 1);
        if (kind == Sequencer::Sfnc2) {
            b.Enumeration("SequencerMode", {{"Off", 0}, {"On", 1}});
            b.Enumeration("SequencerConfigurationMode", {{"Off", 0}, {"On", 1}}).InitValue(1);
            auto& selector = b.Integer("SequencerSetSelector");
            selector.SetLimits(0, lastSet);
            selector.SetSource({[this] { return selected_; }, [this](int64_t value) { Select(value); }});
            b.Command("SequencerSetLoad").SetAction([this] { live = Stored(); });
            auto& save = b.Command("SequencerSetSave");
            save.SetAction([this] { Stored() = live; });
            save.SetAccessModeSource([this] { return Text("SequencerConfigurationMode") == "On" ? WO : NA; });
        } else if (kind == Sequencer::Legacy) {
            b.Boolean("SequenceEnable", true);
            b.Integer("SequenceSetTotalNumber", static_cast<int64_t>(sets.size())).SetAccessMode(RO);
            auto& index = b.Integer("SequenceSetIndex");
            index.SetLimits(0, lastSet);
            index.SetSource({[this] { return selected_; }, [this](int64_t value) { Select(value); }});
            b.Command("SequenceSetLoad").SetAction([this] { live = Stored(); });
            b.Command("SequenceSetStore").SetAction([this] { Stored() = live; });
        }
        auto& depthMin = b.Integer("DepthMin");
        depthMin.SetLimits(0, 10000);
        depthMin.SetSource({[this] { return live.depthMin; }, [this](int64_t v) { live.depthMin = v; }});
        auto& exposure = b.Float("ExposureTime");
        exposure.SetLimits(10, 100000);
        exposure.SetSource({[this] { return live.exposureTime; }, [this](double v) { live.exposureTime = v; }});
        b.Boolean("TemporalFilter")
            .SetSource({[this] { return live.temporalFilter; }, [this](bool v) { live.temporalFilter = v; }});
        b.Enumeration("OperatingMode", {{"Standard", 0}, {"FastMode", 1}, {"LongRange", 2}})
            .SetSource({[this] { return live.operatingMode; }, [this](int64_t v) { live.operatingMode = v; }});
        b.String("UserComment")
            .SetSource({[this] { return GenICam::gcstring(live.comment); },
                        [this](const GenICam::gcstring& v) { live.comment = v.str(); }});
        b.Float("DeviceTemperature", 41.5).SetAccessMode(RO);
        b.Command("AcquisitionStart");
        map_ = b.Build();
    }

    GenApi::INodeMap* map() const { return map_.get(); }
    GenApi::CNodeBase& node(const char* name) const {
        return dynamic_cast<GenApi::CNodeBase&>(*map_->GetNode(name));
    }
    GenICam::gcstring Text(const char* name) const {
        return GenApi::CValuePtr(map_->GetNode(name))->ToString();
    }
    int64_t Selected() const { return selected_; }
    // Writes to every node since the camera was built.
    uint64_t Writes() const {
        uint64_t writes = 0;
        for (GenApi::INode* node : Nodes())
            writes += dynamic_cast<GenApi::CNodeBase&>(*node).WriteCount();
        return writes;
    }
    // Executing the set load (or save) command fails while that set is selected.
    void FailLoadingSet(int64_t set) { failLoadAt_ = set; }
    void FailSavingSet(int64_t set) { failSaveAt_ = set; }
    // Fills every set with its own settings and loads the selected one.
    void FillSets() {
        for (size_t set = 0; set < sets.size(); ++set)
            sets[set] = SetSettings(static_cast<int>(set));
        live = sets.empty() ? Settings() : sets[static_cast<size_t>(selected_)];
    }

    Settings live;
    std::vector<Settings> sets;

private:
    static size_t Count(Sequencer kind, int setCount) {
        if (kind == Sequencer::None || kind == Sequencer::Sfnc2NoSets)
            return 0;
        return static_cast<size_t>(setCount >= 0 ? setCount : kind == Sequencer::Sfnc2 ? 3 : 2);
    }
    GenApi::NodeList_t Nodes() const {
        GenApi::NodeList_t nodes;
        map_->GetNodes(nodes);
        return nodes;
    }
    // The selected set; a selection outside the sets (written without verification) is
    // refused as a device would refuse it.
    Settings& Stored() {
        if (selected_ < 0 || static_cast<size_t>(selected_) >= sets.size())
            GENICAM_THROW(OutOfRangeException, "There is no set %lld.", static_cast<long long>(selected_));
        return sets[static_cast<size_t>(selected_)];
    }
    void Select(int64_t value) {
        selected_ = value;
        const char* load = map_->GetNode("SequencerSetLoad") ? "SequencerSetLoad" : "SequenceSetLoad";
        const char* save = map_->GetNode("SequencerSetSave") ? "SequencerSetSave" : "SequenceSetStore";
        node(load).SetFailing(failLoadAt_ == value);
        node(save).SetFailing(failSaveAt_ == value);
    }

    std::unique_ptr<GenApi::CNodeMapImpl> map_;
    int64_t selected_ = 0;
    std::optional<int64_t> failLoadAt_;
    std::optional<int64_t> failSaveAt_;
};

}  // namespace feature_file_tests
