// Feature files (".vfs"): the settings of a camera's node map as text, and the way back.
//
// A file holds one feature-bag text per node map: a GUID line, then "name<TAB>value" lines
// as CFeatureBag collects them. A camera with sequencer sets gets one text per set, each
// after a line "[SEQUENCE_STEP]": SFNC 2 cameras (DeviceSFNCVersionMajor > 1) through the
// Sequencer* features, older ones through the Sequence* features. A line of 87 '<' ends
// the text of one node map when a file is applied to several.
//
// Every failure is a GenICam exception. Saving writes a temporary file beside the target
// and puts it in place only when the whole file is written, so a failed save leaves an
// earlier file as it was.
//
// Loading applies only what a save writes: streamable integer, float, boolean, string and
// enumeration features. A line naming a command, register, category, a feature that is not
// streamable or one the camera lacks (a file of other firmware) is left alone; a load that
// applied everything else succeeds and names those lines in its report. Before the first
// write the whole file is read and every value checked against its node (it reads as the
// node's kind, names an entry, fits the string); one bad value refuses the file and writes
// nothing. Limits that follow other features are left to the writes: a write the camera
// refuses puts back what that text (a set's, with sets) wrote, the latest first, and names
// what could not be put back; the sequencer goes back as it was (set selector, loaded set
// and configuration mode, or the sequence switch). Sets stored before the failure stay
// stored.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// What a load did, filled in as it goes, so that the caller can tell the user what happened
// to the camera also when the load throws. Lines are "<name>: <reason>", in file order.
struct FeatureFileLoadReport {
    // Lines that are never applied: commands, features that are not streamable or that
    // this camera lacks.
    std::vector<std::string> leftOut;
    // Every text of the file was read and parsed.
    bool read = false;
    // Values no feature of this camera can take; one refuses the file before any write.
    std::vector<std::string> badValues;
    // The checks passed and writing began.
    bool writing = false;
    // Values the camera refused; the writes of that text (that set's) were then put back,
    // except those of `notPutBack` (feature names).
    std::vector<std::string> refused;
    // Of the refused values, those that the features' own limits refused before anything was
    // sent to the camera.
    std::vector<std::string> outOfRange;
    std::vector<std::string> notPutBack;
    // The refused text (set) had changed values of the camera before the refusal; those were
    // put back but for `notPutBack`. A refusal at the first change leaves the camera as it was.
    bool changedBeforeRefusal = false;
    // The file holds sequencer sets; those stored into the camera, by set number, in order.
    bool sequence = false;
    std::vector<int64_t> setsStored;
};

class FeaturePersistence {
public:
    // Saves the settings of the one node map in the list to the file.
    static void save(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps);
    // Applies the file to the node maps: the first gets the text up to a separator line,
    // the next the text after it, and so on. With `validate`, values are written with
    // verification (limits included). The report tells what was done, up to a failure.
    static void load(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps, bool validate,
                     FeatureFileLoadReport& report);
    static FeatureFileLoadReport load(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps,
                                      bool validate);

    // One feature-bag text of the node map.
    static std::ostream& writeFeatureBag(std::ostream& out, GenApi::INodeMap* nodeMap);
    // Parses one feature-bag text to the end of the stream, checks it and applies it twice
    // (so that a feature that an earlier line unlocks is set too). A text that the stream
    // could not deliver whole (a line without TAB at its end, say) leaves the stream failed
    // and applies nothing. The lines left out go to the report when one is given.
    static std::istream& readFeatureBag(std::istream& in, GenApi::INodeMap* nodeMap, bool validate,
                                        FeatureFileLoadReport* report = nullptr);
    // Applies the text of one node map up to a separator line or the end of the stream;
    // sections after step lines become the legacy sequence sets.
    static std::istream& loadSequence(std::istream& in, GenApi::INodeMap* nodeMap, bool validate,
                                      FeatureFileLoadReport* report = nullptr);

    // True when the feature is a writable node of the right kind and was written (an
    // integer corrected to its limits and increment, everything with verification); false
    // otherwise, also when the write failed. They never throw: they put the camera back
    // after a failure.
    static bool trySetBoolean(GenApi::INodeMap* nodeMap, const char* featureName, bool value) noexcept;
    static bool tryExecute(GenApi::INodeMap* nodeMap, const char* featureName) noexcept;
    static bool trySetInteger(GenApi::INodeMap* nodeMap, const char* featureName, int64_t value) noexcept;
};

// The two sequence writers of FeaturePersistence::save. Each refuses, or writes every set,
// or throws with the camera's set selection (SFNC 2) or sequence switch (legacy) restored.
void SaveSNFC2SequenceToStream(std::ostream& out, GenApi::INodeMap* nodeMap);
void SaveSequenceToStream(std::ostream& out, GenApi::INodeMap* nodeMap);
