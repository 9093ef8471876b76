#include "FeatureFilter.h"

#include "FeatureTreeResources.h"
#include "WidgetWarning.h"

#include <GenApi/Interfaces.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QString>
#include <QStringList>

#include <utility>

namespace {

// The operations as the warnings name them.
constexpr char kCreateDocument[] = "createDocument";
constexpr char kProcessElement[] = "processElement";

const QString kResourceFolder = QStringLiteral(":/veldoqtwidgets/Resources/");
const QString kFilterSuffix = QStringLiteral("_Filter.xml");
const QString kDefaultFilterName = QStringLiteral("Default_Filter.xml");

QString installedFilterFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/veldo/viewer/");
}

// The model name comes from the camera's description. Joined into a path, a '/' or a ".."
// would let it pick any "*_Filter.xml" on the disk.
bool isPlainFileName(const QString& modelName)
{
    return !modelName.contains(QLatin1Char('/')) && modelName != QLatin1String("..");
}

QDomElement firstElementBelow(const QDomElement& entry, const QString& tagName)
{
    return entry.elementsByTagName(tagName).item(0).toElement();
}

bool visibilityFromText(const QString& text, GenApi::EVisibility* visibility)
{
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

QString nodeNameOf(const GenApi::INode* node)
{
    try {
        return QString::fromUtf8(node->GetName().c_str());
    } catch (...) {
        return QString();
    }
}

// The candidates in the order they are tried; the first is named in the warning when none opens.
QStringList candidateFiles(const QString& modelName)
{
    const QString folder = installedFilterFolder();
    QStringList candidates;
    if (isPlainFileName(modelName)) {
        candidates << folder + modelName + kFilterSuffix << kResourceFolder + modelName + kFilterSuffix;
    } else {
        WIDGET_LOGGER(kCreateDocument)
            .warning("%s: the model name %s is not a file name; only the default filters apply", kCreateDocument,
                     qUtf8Printable(latin1Text(modelName)));
    }
    candidates << folder + kDefaultFilterName << kResourceFolder + kDefaultFilterName;
    return candidates;
}

bool imposeEntry(const QDomElement& entry, GenApi::INode* node)
{
    const QDomElement visibilityElement = firstElementBelow(entry, QStringLiteral("Visibility"));
    if (!visibilityElement.isNull()) {
        const QString text = visibilityElement.text();
        GenApi::EVisibility visibility = GenApi::_UndefinedVisibility;
        if (!visibilityFromText(text, &visibility)) {
            WIDGET_LOGGER(kProcessElement)
                .warning("%s: invalid visibility: %s", kProcessElement, qUtf8Printable(latin1Text(text)));
            return false;
        }
        try {
            node->ImposeVisibility(visibility);
        } catch (...) {
            WIDGET_LOGGER(kProcessElement)
                .warning("Failed to impose the visibility of node %s", qUtf8Printable(nodeNameOf(node)));
            warnCaughtException(WIDGET_LOGGER(kProcessElement), kProcessElement);
            return false;
        }
    }

    const QDomElement accessElement = firstElementBelow(entry, QStringLiteral("AccessMode"));
    if (!accessElement.isNull()) {
        const QString text = accessElement.text();
        GenApi::EAccessMode accessMode = GenApi::_UndefinedAccesMode;
        if (!accessModeFromText(text, &accessMode)) {
            WIDGET_LOGGER(kProcessElement)
                .warning("%s: invalid access mode: %s", kProcessElement, qUtf8Printable(latin1Text(text)));
            return false;
        }
        try {
            node->ImposeAccessMode(accessMode);
        } catch (...) {
            WIDGET_LOGGER(kProcessElement)
                .warning("Failed to impose the access mode of node %s", qUtf8Printable(nodeNameOf(node)));
            warnCaughtException(WIDGET_LOGGER(kProcessElement), kProcessElement);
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
    auto* deviceInfo = dynamic_cast<GenApi::IDeviceInfo*>(nodeMap);
    if (!deviceInfo) {
        WIDGET_LOGGER(kCreateDocument).warning("%s: nodemap doesn't implement IDeviceInfo interface", kCreateDocument);
        return false;
    }

    QString modelName;
    try {
        modelName = QString::fromUtf8(deviceInfo->GetModelName().c_str());
    } catch (...) {
        WIDGET_LOGGER(kCreateDocument).warning("Failed to call GenApi::INodeMap::GetModelName()");
        warnCaughtException(WIDGET_LOGGER(kCreateDocument), kCreateDocument);
        return false;
    }

    initFeatureTreeResources();
    const QStringList candidates = candidateFiles(modelName);
    QFile file;
    for (const QString& candidate : candidates) {
        file.setFileName(candidate);
        if (file.open(QIODevice::ReadOnly)) {
            break;
        }
    }
    if (!file.isOpen()) {
        WIDGET_LOGGER(kCreateDocument)
            .warning("%s: failed to open file %s and Default_Filter.xml", kCreateDocument,
                     qUtf8Printable(latin1Text(candidates.first())));
        return false;
    }

    QString parseError;
    int line = 0;
    int column = 0;
    if (!document->setContent(&file, &parseError, &line, &column)) {
        WIDGET_LOGGER(kCreateDocument)
            .warning("%s: failed to parse file %s: %s (%d, %d)", kCreateDocument, qUtf8Printable(file.fileName()),
                     qUtf8Printable(parseError), line, column);
        return false;
    }
    return true;
}

bool processElement(const QDomElement& entry, GenApi::INodeMap* nodeMap)
{
    const QDomElement nameElement = firstElementBelow(entry, QStringLiteral("Name"));
    if (nameElement.isNull()) {
        WIDGET_LOGGER(kProcessElement).warning("%s: failed to get the name of a filter item", kProcessElement);
        return false;
    }
    const QString name = nameElement.text();
    if (name.isEmpty()) {
        WIDGET_LOGGER(kProcessElement).warning("%s: empty name found", kProcessElement);
        return false;
    }
    if (!nodeMap) {
        return false;
    }
    try {
        GenApi::INode* node = nodeMap->GetNode(GenApi::gcstring(name.toLatin1().constData()));
        return node && imposeEntry(entry, node);
    } catch (...) {
        warnCaughtException(WIDGET_LOGGER(kProcessElement), kProcessElement);
        return false;
    }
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
    for (QDomElement entry = document.documentElement().firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        processElement(entry, nodeMap);
    }
    return true;
}
