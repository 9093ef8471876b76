#include "FeaturePersistence.h"

#include "FeatureAccess.h"
#include "FeatureFileSections.h"

#include <file_output/DumpFile.h>
#include <file_output/FdStreamBuffer.h>
#include <GenApi/AccessMode.h>
#include <GenApi/FeatureBag.h>
#include <GenICam/GCException.h>
#include <LogSourceNames.h>
#include <ReportLine.h>

#include <QObject>

#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

using namespace GenApi;

// Texts that come from outside (a file name, the node map's error texts) may be longer than
// the formatted description holds; these are kept whole.
#define FEATURE_FILE_THROW_TEXT(Type, text) throw ::GenICam::Type((text).c_str(), __FILE__, __LINE__)

namespace {

constexpr char kBagGuid[] = "{05D8C294-F295-4dfb-9D01-096BD04049F4}";
constexpr char kBaggerGuid[] = "{4709CB3C-7322-4460-84C3-DA11DDA09939}";
constexpr char kPersistenceVersion[] = "3.1.0";
constexpr char kStepLine[] = "[SEQUENCE_STEP]";
// A first line, a feature name and a comment are read this far.
constexpr std::streamsize kLineBuffer = 1024;

void checkNodeMap(INodeMap* nodeMap)
{
    if (!nodeMap)
        GENICAM_THROW(InvalidArgumentException, "Node map is NULL.");
}

bool followsSfnc2(INodeMap* nodeMap)
{
    const auto major = FeatureAccess::readInteger(nodeMap, "DeviceSFNCVersionMajor");
    return major && *major > 1;
}

// The failure's text, with the system's reason (errno) when there is one: the user needs it
// to choose another file or make room.
std::string withReason(const std::string& failure, int error)
{
    return error != 0 ? failure + ": " + std::strerror(error) + "." : failure + ".";
}

[[noreturn]] void throwNotSaved(int error)
{
    FEATURE_FILE_THROW_TEXT(RuntimeException, withReason("The file could not be saved", error));
}

// The errno of a failed file output, 0 when it gave none.
int errorOf(const std::exception& failure)
{
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    return system ? system->code().value() : 0;
}

void checkSaved(const std::ostream& out)
{
    if (out.fail()) {
        const auto* file = dynamic_cast<const FileOutput::FdStreamBuffer*>(out.rdbuf());
        throwNotSaved(file ? file->Error() : 0);
    }
}

void skipComments(std::istream& in)
{
    while (in.peek() == '#')
        in.ignore(kLineBuffer, '\n');
}

// Reads one bag text to the end of the stream. Throws when the first line is not a bag's;
// stops early, with the stream failed, at a line it cannot take whole.
void parseFeatureBag(std::istream& in, CFeatureBag& bag)
{
    if (in.eof())
        GENICAM_THROW(RuntimeException, "The stream is eof");
    char first[kLineBuffer] = {};
    in.getline(first, kLineBuffer);
    if (!std::strstr(first, kBagGuid)) {
        if (std::strstr(first, kBaggerGuid))
            GENICAM_THROW(RuntimeException, "The stream has been created using the CFeatureBagger class thus must be "
                                            "restored using the CFeatureBagger class as well");
        GENICAM_THROW(RuntimeException, "The stream is not a GenApi feature stream since it is missing the magic GUID "
                                        "in the first line");
    }
    if (!in.eof())
        skipComments(in);
    while (!in.eof()) {
        char name[kLineBuffer] = {};
        in.getline(name, kLineBuffer, '\t');
        if (in.fail())
            break;
        std::string value;
        std::getline(in, value);
        if (in.fail())
            break;
        bag.AddEntry(name, value);
        if (!in.eof())
            skipComments(in);
    }
}

// "<name>: <reason>" texts as lines of a message.
std::string messageLines(const gcstring_vector& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line.str() + "\n";
    return text;
}

void appendLines(std::vector<std::string>& to, const gcstring_vector& lines)
{
    for (const auto& line : lines)
        to.push_back(line.str());
}

// Twice: the first pass sets what it can, so that a feature that a later line makes
// writable is set by the second, which reports what the camera refuses. A refusal puts
// back what both passes changed, the latest write first, and names what could not be.
void applyFeatureBag(CFeatureBag& bag, INodeMap* nodeMap, bool validate, const std::string& notApplied,
                     FeatureFileLoadReport& report)
{
    CFeatureBagUndo undo;
    bag.LoadFromBag(nodeMap, true, nullptr, &undo);
    gcstring_vector refused;
    gcstring_vector outOfRange;
    if (bag.LoadFromBag(nodeMap, validate, &refused, &undo, &outOfRange))
        return;
    report.changedBeforeRefusal = !undo.Empty();
    const gcstring_vector notPutBack = undo.Undo();
    appendLines(report.refused, refused);
    appendLines(report.outOfRange, outOfRange);
    appendLines(report.notPutBack, notPutBack);
    std::string text = messageLines(refused);
    for (const auto& name : notPutBack)
        text += name.str() + ": could not be put back\n";
    if (notPutBack.empty())
        text += report.changedBeforeRefusal ? "The features written before were put back.\n"
                                            : "No feature was changed.\n";
    FEATURE_FILE_THROW_TEXT(RuntimeException, text + notApplied);
}

// A node map's sections, each parsed into a bag before any is applied: a file that is
// cut short, unreadable or no feature file changes nothing.
struct ParsedSection {
    CFeatureBag bag;
    bool endsAtStep;
};

void readSections(std::istream& in, std::vector<ParsedSection>& parsed)
{
    FeatureFileSections::NodeMapText text = FeatureFileSections::read(in);
    if (text.end == FeatureFileSections::End::ReadError)
        GENICAM_THROW(RuntimeException, "The selected file could not be loaded.");
    for (const auto& section : text.sections) {
        std::istringstream sectionStream(section.text);
        parsed.push_back({CFeatureBag(), section.endsAtStep});
        parseFeatureBag(sectionStream, parsed.back().bag);
        if (sectionStream.fail())
            GENICAM_THROW(RuntimeException, "The selected file could not be loaded.");
    }
}

// The text of one node map, parsed and checked against it before anything is written:
// the sections keep only the entries a load writes; the others and the values that no
// node could take are the report lines.
struct CheckedText {
    INodeMap* nodeMap = nullptr;
    std::vector<ParsedSection> sections;
    gcstring_vector notApplied;
    gcstring_vector badValues;
};

void addChecked(CheckedText& checked, const CFeatureBag& parsed, bool endsAtStep)
{
    CFeatureBag loadable = parsed.Loadable(checked.nodeMap, &checked.notApplied);
    loadable.CheckBag(checked.nodeMap, &checked.badValues);
    checked.sections.push_back({std::move(loadable), endsAtStep});
}

CheckedText readAndCheck(std::istream& in, INodeMap* nodeMap)
{
    checkNodeMap(nodeMap);
    std::vector<ParsedSection> parsed;
    readSections(in, parsed);
    CheckedText checked;
    checked.nodeMap = nodeMap;
    for (const auto& section : parsed)
        addChecked(checked, section.bag, section.endsAtStep);
    return checked;
}

std::string notAppliedLines(const std::vector<CheckedText>& texts)
{
    std::string text;
    for (const auto& checked : texts)
        text += messageLines(checked.notApplied);
    return text;
}

// What the checks found goes to the report; one value that no node could take then refuses
// the whole file before anything is written.
void reportChecked(const std::vector<CheckedText>& texts, FeatureFileLoadReport& report)
{
    report.read = true;
    std::string badValues;
    for (const auto& checked : texts) {
        appendLines(report.leftOut, checked.notApplied);
        appendLines(report.badValues, checked.badValues);
        badValues += messageLines(checked.badValues);
        for (const auto& section : checked.sections)
            report.sequence = report.sequence || section.endsAtStep;
    }
    if (!badValues.empty())
        FEATURE_FILE_THROW_TEXT(RuntimeException, badValues + notAppliedLines(texts) + "No feature was written.\n");
    report.writing = true;
}

// The critical line of a sequence writer that failed; it names the writer as its function.
#define FEATURE_FILE_CRITICAL_LINE()                                                                    \
    do {                                                                                                \
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();   \
        VIEWER_CRITICAL_LINE(QObject::tr("GTL setValue failed!"), sources.application);                 \
    } while (false)

// Applies the first node map's text of an SFNC 2 camera: sections after step lines are
// the sets, saved from the set selector's minimum on in increment steps.
void applySfnc2Sets(CheckedText& checked, bool validate, const std::string& notApplied,
                    FeatureFileLoadReport& report)
{
    INodeMap* nodeMap = checked.nodeMap;
    int64_t index = 0, step = 1, initial = 0;
    if (IInteger* selector = dynamic_cast<IInteger*>(nodeMap->GetNode("SequencerSetSelector"));
        IsReadable(selector)) {
        index = selector->GetMin();
        step = selector->GetInc();
        initial = selector->GetValue(false, false);
    }
    const gcstring initialMode = FeatureAccess::readText(nodeMap, "SequencerConfigurationMode");

    bool inSets = false;
    bool configuring = false;
    try {
        for (auto& section : checked.sections) {
            if (!section.endsAtStep && !inSets) {
                applyFeatureBag(section.bag, nodeMap, validate, notApplied, report);
                continue;
            }
            if (!inSets) {
                if (!FeatureAccess::writeText(nodeMap, "SequencerConfigurationMode", "On"))
                    GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerConfigurationMode\".");
                configuring = true;
                if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequencerSetSelector", index))
                    GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerSetSelector\".");
                inSets = true;
            } else {
                if (__builtin_add_overflow(index, step, &index))
                    index = step > 0 ? INT64_MAX : INT64_MIN;
                if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequencerSetSelector", index))
                    GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerSetSelector\" %lld.",
                                  static_cast<long long>(index));
            }
            applyFeatureBag(section.bag, nodeMap, validate, notApplied, report);
            if (!FeatureAccess::execute(nodeMap, "SequencerSetSave"))
                GENICAM_THROW(RuntimeException, "Execute failed for \"SequencerSetSave\".");
            // The set the camera saved into: the selector as the section left it.
            report.setsStored.push_back(FeatureAccess::readInteger(nodeMap, "SequencerSetSelector").value_or(index));
        }
        if (inSets) {
            if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequencerSetSelector", initial))
                GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerSetSelector\".");
            if (!FeatureAccess::execute(nodeMap, "SequencerSetLoad"))
                GENICAM_THROW(RuntimeException, "Execute failed for \"SequencerSetLoad\" %lld.",
                              static_cast<long long>(initial));
            if (!FeatureAccess::writeText(nodeMap, "SequencerConfigurationMode", initialMode))
                GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerConfigurationMode\".");
        }
    } catch (...) {
        // The camera goes back to the set it had loaded and out of configuration mode, as
        // it was; the sets saved so far stay saved.
        if (configuring) {
            FeaturePersistence::trySetInteger(nodeMap, "SequencerSetSelector", initial);
            FeaturePersistence::tryExecute(nodeMap, "SequencerSetLoad");
            try {
                FeatureAccess::writeText(nodeMap, "SequencerConfigurationMode", initialMode);
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}

// Applies a node map's text with the legacy sets: every section from the first step line
// on is stored into the set that SequenceSetIndex names after the section (which sets it)
// was applied.
void applyLegacySets(CheckedText& checked, bool validate, const std::string& notApplied,
                     FeatureFileLoadReport& report)
{
    INodeMap* nodeMap = checked.nodeMap;
    bool inSets = false;
    try {
        for (auto& section : checked.sections) {
            if (section.endsAtStep && !inSets) {
                if (!FeatureAccess::writeBoolean(nodeMap, "SequenceEnable", false))
                    GENICAM_THROW(RuntimeException, "SetValue failed for \"SequenceEnable\".");
                inSets = true;
            }
            applyFeatureBag(section.bag, nodeMap, validate, notApplied, report);
            if (!inSets)
                continue;
            if (!FeatureAccess::execute(nodeMap, "SequenceSetStore"))
                GENICAM_THROW(RuntimeException, "Execute failed for \"SequenceSetStore\".");
            report.setsStored.push_back(FeatureAccess::readInteger(nodeMap, "SequenceSetIndex")
                                            .value_or(static_cast<int64_t>(report.setsStored.size())));
        }
        if (inSets && !FeatureAccess::writeBoolean(nodeMap, "SequenceEnable", true))
            GENICAM_THROW(RuntimeException, "SetValue failed for \"SequenceEnable\".");
    } catch (...) {
        // Sequences run again, as before the load; the sets stored so far stay stored.
        if (inSets)
            FeaturePersistence::trySetBoolean(nodeMap, "SequenceEnable", true);
        throw;
    }
}

}  // namespace

std::ostream& FeaturePersistence::writeFeatureBag(std::ostream& out, INodeMap* nodeMap)
{
    checkNodeMap(nodeMap);
    CFeatureBag bag;
    bag.StoreToBag(nodeMap, -1, nullptr);
    out << "# " << kBagGuid << '\n';
    if (!bag.GetDescription().empty()) {
        out << "# GenApi persistence file (version " << kPersistenceVersion << ")\n";
        out << "# " << bag.GetDescription() << '\n';
    }
    for (const auto& [name, value] : bag.GetEntries())
        out << name << '\t' << value << '\n';
    return out;
}

std::istream& FeaturePersistence::readFeatureBag(std::istream& in, INodeMap* nodeMap, bool validate,
                                                 FeatureFileLoadReport* report)
{
    checkNodeMap(nodeMap);
    CFeatureBag bag;
    parseFeatureBag(in, bag);
    if (in.fail())
        return in;
    FeatureFileLoadReport ownReport;
    FeatureFileLoadReport& done = report ? *report : ownReport;
    std::vector<CheckedText> texts(1);
    texts.front().nodeMap = nodeMap;
    addChecked(texts.front(), bag, false);
    reportChecked(texts, done);
    applyFeatureBag(texts.front().sections.front().bag, nodeMap, validate, notAppliedLines(texts), done);
    return in;
}

std::istream& FeaturePersistence::loadSequence(std::istream& in, INodeMap* nodeMap, bool validate,
                                               FeatureFileLoadReport* report)
{
    FeatureFileLoadReport ownReport;
    FeatureFileLoadReport& done = report ? *report : ownReport;
    std::vector<CheckedText> texts{readAndCheck(in, nodeMap)};
    reportChecked(texts, done);
    applyLegacySets(texts.front(), validate, notAppliedLines(texts), done);
    return in;
}

void FeaturePersistence::load(const char* fileName, const std::vector<INodeMap*>& nodeMaps, bool validate,
                              FeatureFileLoadReport& report)
{
    report = FeatureFileLoadReport();
    if (!fileName || !*fileName)
        GENICAM_THROW(RuntimeException, "Filename is empty.");
    if (nodeMaps.empty())
        GENICAM_THROW(LogicalErrorException, "At least one node map must be passed in for loading the features.");
    std::ifstream file(fileName);
    if (!file.is_open())
        FEATURE_FILE_THROW_TEXT(RuntimeException, "Failed to open the file " + std::string(fileName) + ".");
    // Every node map's text is read and checked before the first feature is written.
    std::vector<CheckedText> texts{readAndCheck(file, nodeMaps.front())};
    for (size_t next = 1; next < nodeMaps.size() && !file.eof(); ++next)
        texts.push_back(readAndCheck(file, nodeMaps[next]));
    reportChecked(texts, report);
    const std::string notApplied = notAppliedLines(texts);
    if (followsSfnc2(nodeMaps.front()))
        applySfnc2Sets(texts.front(), validate, notApplied, report);
    else
        applyLegacySets(texts.front(), validate, notApplied, report);
    for (size_t next = 1; next < texts.size(); ++next)
        applyLegacySets(texts[next], validate, notApplied, report);
}

FeatureFileLoadReport FeaturePersistence::load(const char* fileName, const std::vector<INodeMap*>& nodeMaps,
                                               bool validate)
{
    FeatureFileLoadReport report;
    load(fileName, nodeMaps, validate, report);
    return report;
}

void FeaturePersistence::save(const char* fileName, const std::vector<INodeMap*>& nodeMaps)
{
    if (!fileName || !*fileName)
        GENICAM_THROW(RuntimeException, "Filename is empty.");
    if (nodeMaps.empty())
        GENICAM_THROW(LogicalErrorException, "At least one node map must be passed in for saving the features.");
    if (nodeMaps.size() > 1)
        GENICAM_THROW(LogicalErrorException, "Only one node map can passed in for saving the features.");
    INodeMap* nodeMap = nodeMaps.front();

    // The file takes the target's place only when all of it was written.
    std::unique_ptr<FileOutput::DumpFile> file;
    try {
        file = std::make_unique<FileOutput::DumpFile>(fileName);
    } catch (const std::exception& failure) {
        FEATURE_FILE_THROW_TEXT(RuntimeException,
                                withReason("Failed to open the file " + std::string(fileName), errorOf(failure)));
    }
    std::ostream& out = file->Stream();
    checkNodeMap(nodeMap);
    if (followsSfnc2(nodeMap)) {
        SaveSNFC2SequenceToStream(out, nodeMap);
    } else if (FeatureAccess::readBoolean(nodeMap, "SequenceEnable").value_or(false)) {
        SaveSequenceToStream(out, nodeMap);
    } else {
        writeFeatureBag(out, nodeMap);
        checkSaved(out);
    }
    try {
        file->Commit();
    } catch (const std::exception& failure) {
        throwNotSaved(errorOf(failure));
    }
}

void SaveSequenceToStream(std::ostream& out, INodeMap* nodeMap)
{
    checkNodeMap(nodeMap);
    try {
        if (!FeatureAccess::writeBoolean(nodeMap, "SequenceEnable", false))
            GENICAM_THROW(RuntimeException, "SetValue failed for \"SequenceEnable\".");
        const auto total = FeatureAccess::readInteger(nodeMap, "SequenceSetTotalNumber");
        if (!total || *total == 0)
            GENICAM_THROW(RuntimeException, "GetValue returned 0 for \"SequenceSetTotalNumber\".");
        for (int64_t set = 0; set < *total; ++set) {
            if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequenceSetIndex", set))
                GENICAM_THROW(RuntimeException, "SetValue failed for \"SequenceSetIndex\".");
            if (!FeatureAccess::execute(nodeMap, "SequenceSetLoad"))
                GENICAM_THROW(RuntimeException, "Execute failed for \"SequenceSetLoad\".");
            out << kStepLine << '\n';
            out.flush();
            FeaturePersistence::writeFeatureBag(out, nodeMap);
            checkSaved(out);
        }
    } catch (...) {
        FEATURE_FILE_CRITICAL_LINE();
        FeaturePersistence::trySetBoolean(nodeMap, "SequenceEnable", true);
        throw;
    }
    if (!FeatureAccess::writeBoolean(nodeMap, "SequenceEnable", true))
        GENICAM_THROW(RuntimeException, "SetValue failed for \"SequenceEnable\".");
}

void SaveSNFC2SequenceToStream(std::ostream& out, INodeMap* nodeMap)
{
    checkNodeMap(nodeMap);
    if (FeatureAccess::readText(nodeMap, "SequencerMode") == "On")
        GENICAM_THROW(RuntimeException, "Unable to save features while sequencer mode on.");
    // Sets are written only while the camera is in sequencer configuration mode.
    if (FeatureAccess::readText(nodeMap, "SequencerConfigurationMode") != "On") {
        FeaturePersistence::writeFeatureBag(out, nodeMap);
        checkSaved(out);
        return;
    }
    int64_t first = 0, last = 0, step = 1, initial = 0;
    if (IInteger* selector = dynamic_cast<IInteger*>(nodeMap->GetNode("SequencerSetSelector"));
        IsReadable(selector)) {
        first = selector->GetMin();
        last = selector->GetMax();
        step = selector->GetInc();
        initial = selector->GetValue(false, false);
    }
    // A device reporting no positive increment still gets every set once.
    step = step < 1 ? 1 : step;
    for (int64_t set = first; set <= last;) {
        try {
            if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequencerSetSelector", set))
                GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerSetSelector\".");
            if (!FeatureAccess::execute(nodeMap, "SequencerSetLoad"))
                GENICAM_THROW(RuntimeException, "Execute failed for \"SequencerSetLoad\".");
            out << kStepLine << '\n';
            out.flush();
            FeaturePersistence::writeFeatureBag(out, nodeMap);
            checkSaved(out);
        } catch (...) {
            FEATURE_FILE_CRITICAL_LINE();
            FeaturePersistence::trySetInteger(nodeMap, "SequencerSetSelector", initial);
            FeaturePersistence::tryExecute(nodeMap, "SequencerSetLoad");
            throw;
        }
        if (static_cast<uint64_t>(last) - static_cast<uint64_t>(set) < static_cast<uint64_t>(step))
            break;
        set += step;
    }
    if (!FeatureAccess::writeCorrectedInteger(nodeMap, "SequencerSetSelector", initial))
        GENICAM_THROW(RuntimeException, "SetValue failed for \"SequencerSetSelector\".");
    if (!FeatureAccess::execute(nodeMap, "SequencerSetLoad"))
        GENICAM_THROW(RuntimeException, "Execute failed for \"SequencerSetLoad\".");
}

bool FeaturePersistence::trySetBoolean(INodeMap* nodeMap, const char* featureName, bool value) noexcept
{
    try {
        return nodeMap && FeatureAccess::writeBoolean(nodeMap, featureName, value);
    } catch (...) {
        return false;
    }
}

bool FeaturePersistence::tryExecute(INodeMap* nodeMap, const char* featureName) noexcept
{
    try {
        return nodeMap && FeatureAccess::execute(nodeMap, featureName);
    } catch (...) {
        return false;
    }
}

bool FeaturePersistence::trySetInteger(INodeMap* nodeMap, const char* featureName, int64_t value) noexcept
{
    try {
        return nodeMap && FeatureAccess::writeCorrectedInteger(nodeMap, featureName, value);
    } catch (...) {
        return false;
    }
}
