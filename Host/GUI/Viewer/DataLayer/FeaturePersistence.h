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
// streamable or one the camera lacks (a file of other firmware) is left alone and named in
// the exception thrown once the rest is applied. Before the first write the whole file is
// read and every value checked against its node (it reads as the node's kind, names an
// entry, fits the string); one bad value refuses the file and writes nothing. Limits that
// follow other features are left to the writes: a write the camera refuses puts back what
// that text (a set's, with sets) wrote, the latest first, and names what could not be put
// back; the sequencer goes back as it was (set selector, loaded set and configuration
// mode, or the sequence switch). Sets stored before the failure stay stored.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

class FeaturePersistence {
public:
    // Saves the settings of the one node map in the list to the file.
    static void save(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps);
    // Applies the file to the node maps: the first gets the text up to a separator line,
    // the next the text after it, and so on. With `validate`, values are written with
    // verification (limits included).
    static void load(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps, bool validate);

    // One feature-bag text of the node map.
    static std::ostream& writeFeatureBag(std::ostream& out, GenApi::INodeMap* nodeMap);
    // Parses one feature-bag text to the end of the stream, checks it and applies it twice
    // (so that a feature that an earlier line unlocks is set too). A text that the stream
    // could not deliver whole (a line without TAB at its end, say) leaves the stream failed
    // and applies nothing.
    static std::istream& readFeatureBag(std::istream& in, GenApi::INodeMap* nodeMap, bool validate);
    // Applies the text of one node map up to a separator line or the end of the stream;
    // sections after step lines become the legacy sequence sets.
    static std::istream& loadSequence(std::istream& in, GenApi::INodeMap* nodeMap, bool validate);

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
