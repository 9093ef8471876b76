/*
 * Reads an XML filter file picked by the node map's model name and imposes the visibility and
 * access mode it lists onto the matching nodes. applyFeatureFilter drives the work. First
 * createDocument asks the node map, through IDeviceInfo, for its model name, tries the candidate
 * files in order and parses the first that opens. Then processElement handles each child element
 * of the document's root: it finds the node by name and passes it to imposeEntry. Failures are
 * reported through writeWarning or warnOnException under the operation's name and become false
 * results, and one entry's failure does not stop the others.
 */
#include "FeatureFilter.h"

#include "ExceptionReport.h"
#include "FeatureTreeResources.h"

#include <GenApi/Interfaces.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <utility>

namespace {

// The operations as the warnings name them.
constexpr char kCreateDocument[] = "createDocument";
constexpr char kProcessElement[] = "processElement";

// Paths starting with ':/' are read from the Qt resource system; these are the built-in copies.
const QString kResourceFolder = QStringLiteral(":/veldoqtwidgets/Resources/");
const QString kFilterSuffix = QStringLiteral("_Filter.xml");
const QString kDefaultFilterName = QStringLiteral("Default_Filter.xml");

// "<operation>: <text>", as the filter's warnings begin.
QString operationText(const char* operation, const QString& text)
{
    return QLatin1String(operation) + QStringLiteral(": ") + text;
}

// The log writes these texts as Latin-1: other characters become '?'.
QString latin1Text(const QString& text)
{
    return QString::fromLatin1(text.toLatin1());
}

QString installedFilterFolder()
{
    // Relative to the program's folder: a program in /opt/x/bin reads
    // /opt/x/bin/../share/veldo/viewer/.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/veldo/viewer/");
}

// The model name comes from the camera's description. Joined into a path, a '/' or a ".."
// would let it pick any "*_Filter.xml" on the disk.
bool isPlainFileName(const QString& modelName)
{
    // Only a '/' anywhere or the exact name ".." is refused; a name such as "a..b" passes, since
    // it still ends as "a..b_Filter.xml" inside the folder.
    return !modelName.contains(QLatin1Char('/')) && modelName != QLatin1String("..");
}

// The candidates in the order they are tried; the first is named in the warning when none opens.
QStringList candidateFiles(const QString& modelName)
{
    const QString folder = installedFilterFolder();
    QStringList candidates;
    if (isPlainFileName(modelName)) {
        // Example: model M gives <folder>M_Filter.xml, then
        // :/veldoqtwidgets/Resources/M_Filter.xml, then the two defaults.
        candidates << folder + modelName + kFilterSuffix << kResourceFolder + modelName + kFilterSuffix;
    } else {
        writeWarning(kCreateDocument,
                     operationText(kCreateDocument, QStringLiteral("the model name %1 is not a file name; only the "
                                                                   "default filters apply")
                                                        .arg(latin1Text(modelName))));
    }
    // The defaults come last in every case, so the list is never empty and candidates.first()
    // always exists.
    candidates << folder + kDefaultFilterName << kResourceFolder + kDefaultFilterName;
    return candidates;
}

QDomElement firstElementBelow(const QDomElement& entry, const QString& tagName)
{
    // elementsByTagName searches all descendants in document order, so a Name nested deeper still
    // counts. With no match, item(0) is a null node and toElement() gives a null element, which
    // callers test with isNull().
    return entry.elementsByTagName(tagName).item(0).toElement();
}

bool visibilityFromText(const QString& text, GenApi::EVisibility* visibility)
{
    // Matching is exact and case-sensitive. With no match, *visibility keeps the value the caller
    // set and false is returned.
    static const std::pair<QLatin1String, GenApi::EVisibility> kTexts[] = {
        {QLatin1String("Beginner"), GenApi::Beginner},
        {QLatin1String("Expert"), GenApi::Expert},
        {QLatin1String("Guru"), GenApi::Guru},
        {QLatin1String("Invisible"), GenApi::Invisible},
    };
    for (const auto& entry : kTexts) {
        if (text == entry.first) {
            *visibility = entry.second;
            return true;
        }
    }
    return false;
}

bool accessModeFromText(const QString& text, GenApi::EAccessMode* accessMode)
{
    static const std::pair<QLatin1String, GenApi::EAccessMode> kTexts[] = {
        {QLatin1String("RO"), GenApi::RO},
        {QLatin1String("NA"), GenApi::NA},
        {QLatin1String("NI"), GenApi::NI},
    };
    for (const auto& entry : kTexts) {
        if (text == entry.first) {
            *accessMode = entry.second;
            return true;
        }
    }
    return false;
}

// Runs the imposition; a failure is warned about with `what` (e.g. "visibility").
template <class Impose>
bool imposeReportingFailure(GenApi::INode* node, const char* what, Impose&& impose)
{
    // imposed turns true only after impose() returns normally; otherwise the result stays false.
    bool imposed = false;
    warnOnException(
        kProcessElement,
        [&] {
            impose();
            imposed = true;
        },
        [&] {
            return QStringLiteral("Failed to impose the %1 of node %2")
                .arg(QLatin1String(what), QString::fromUtf8(node->GetName().c_str()));
        });
    return imposed;
}

bool imposeEntry(const QDomElement& entry, GenApi::INode* node)
{
    // Visibility is handled before access mode, and any failure returns at once, so a failed
    // visibility imposition also leaves the access mode untouched.
    const QDomElement visibilityElement = firstElementBelow(entry, QStringLiteral("Visibility"));
    if (!visibilityElement.isNull()) {
        const QString text = visibilityElement.text();
        // The undefined value is only a starting point: it is never imposed, because an unknown
        // text returns first.
        GenApi::EVisibility visibility = GenApi::_UndefinedVisibility;
        if (!visibilityFromText(text, &visibility)) {
            writeWarning(kProcessElement,
                         operationText(kProcessElement, QStringLiteral("invalid visibility: ") + latin1Text(text)));
            return false;
        }
        if (!imposeReportingFailure(node, "visibility", [&] { node->ImposeVisibility(visibility); })) {
            return false;
        }
    }

    const QDomElement accessElement = firstElementBelow(entry, QStringLiteral("AccessMode"));
    if (!accessElement.isNull()) {
        const QString text = accessElement.text();
        GenApi::EAccessMode accessMode = GenApi::_UndefinedAccesMode;
        if (!accessModeFromText(text, &accessMode)) {
            writeWarning(kProcessElement,
                         operationText(kProcessElement, QStringLiteral("invalid access mode: ") + latin1Text(text)));
            return false;
        }
        if (!imposeReportingFailure(node, "access mode", [&] { node->ImposeAccessMode(accessMode); })) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool createDocument(QDomDocument* document, GenApi::INodeMap* nodeMap)
{
    if (!document) {
        return false;
    }
    // The model name is reachable only through IDeviceInfo, so a node map object that does not
    // also implement it cannot be filtered.
    auto* deviceInfo = dynamic_cast<GenApi::IDeviceInfo*>(nodeMap);
    if (!deviceInfo) {
        writeWarning(kCreateDocument,
                     operationText(kCreateDocument, QStringLiteral("nodemap doesn't implement IDeviceInfo interface")));
        return false;
    }

    QString modelName;
    bool named = false;
    // named is set only after GetModelName returns, so a failed call ends here with false.
    warnOnException(
        kCreateDocument,
        [&] {
            modelName = QString::fromUtf8(deviceInfo->GetModelName().c_str());
            named = true;
        },
        [] { return QStringLiteral("Failed to call GenApi::INodeMap::GetModelName()"); });
    if (!named) {
        return false;
    }

    // Called before any candidate is opened, because two of the candidates are ':/' resource
    // paths.
    initFeatureTreeResources();
    const QStringList candidates = candidateFiles(modelName);
    QFile file;
    // One QFile is reused: setFileName renames it while it is closed, and after break the opened
    // file stays open for parsing.
    for (const QString& candidate : candidates) {
        file.setFileName(candidate);
        if (file.open(QIODevice::ReadOnly)) {
            break;
        }
    }
    if (!file.isOpen()) {
        // The warning names candidates.first(): the model's installed file, or the installed
        // default when the model name was refused.
        writeWarning(
            kCreateDocument,
            operationText(
                kCreateDocument,
                QStringLiteral("failed to open file %1 and Default_Filter.xml").arg(latin1Text(candidates.first()))));
        return false;
    }

    QString parseError;
    int line = 0;
    int column = 0;
    // line and column receive the position of a parse error for the warning.
    if (!document->setContent(&file, &parseError, &line, &column)) {
        writeWarning(kCreateDocument,
                     operationText(kCreateDocument, QStringLiteral("failed to parse file %1: %2 (%3, %4)")
                                                        .arg(file.fileName(), parseError)
                                                        .arg(line)
                                                        .arg(column)));
        return false;
    }
    return true;
}

bool processElement(const QDomElement& entry, GenApi::INodeMap* nodeMap)
{
    const QDomElement nameElement = firstElementBelow(entry, QStringLiteral("Name"));
    if (nameElement.isNull()) {
        writeWarning(kProcessElement,
                     operationText(kProcessElement, QStringLiteral("failed to get the name of a filter item")));
        return false;
    }
    const QString name = nameElement.text();
    if (name.isEmpty()) {
        writeWarning(kProcessElement, operationText(kProcessElement, QStringLiteral("empty name found")));
        return false;
    }
    // The name checks run first, so an entry without a name is warned about even when the map is
    // null.
    if (!nodeMap) {
        return false;
    }
    GenApi::INode* node = nullptr;
    // The name is converted to Latin-1 bytes for GenApi's string type.
    warnOnException(
        kProcessElement, [&] { node = nodeMap->GetNode(GenApi::gcstring(name.toLatin1().constData())); },
        [&] { return QStringLiteral("Failed to look up node %1").arg(latin1Text(name)); });
    // A node the map does not have is skipped silently: one filter serves many cameras.
    return node && imposeEntry(entry, node);
}

bool applyFeatureFilter(GenApi::INodeMap* nodeMap)
{
    if (!nodeMap) {
        return false;
    }
    QDomDocument document;
    if (!createDocument(&document, nodeMap)) {
        return false;
    }
    // Only the root's direct child elements are entries; the element walk passes over text and
    // comments between them. Each entry's result is ignored, so one bad entry does not stop the
    // rest.
    for (QDomElement entry = document.documentElement().firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        processElement(entry, nodeMap);
    }
    return true;
}
