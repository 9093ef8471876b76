/*
 * Turns a FeatureFileLoadReport into the texts the user sees and runs the load that fills that
 * report. loadReporting calls FeaturePersistence::load with validation on. An exception goes to
 * failedMessage, whose wording follows how far the report got: read, then writing, then refused
 * values. A success logs an Info row or, when lines were left out, shows a warning whose details
 * list them all. Every message puts kParagraph between its headline and body and kLine between
 * lines, and lists at most kShownLines lines.
 */
#include "FeatureFileLoading.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "OperationErrors.h"
#include "ViewerLog.h"

#include <QStringList>

#include <string>

namespace {

const QString kParagraph = QStringLiteral("\n\n");
const QString kLine = QStringLiteral("\n");

// Names and reasons come from the file and the node map, like the failures' own texts.
QString textOf(const std::string& line) { return QString::fromLatin1(line.c_str()); }

// The first lines, and how many more Show Details holds.
QString shownLines(const std::vector<std::string>& lines)
{
    QStringList shown;
    for (const std::string& line : lines) {
        if (shown.size() == FeatureFileLoading::kShownLines) {
            break;
        }
        shown << textOf(line);
    }
    // With 13 lines, 10 are shown, more is 3, and a last line reads "... and 3 more (Show
    // Details)."; with 10 lines or fewer, no such line is added.
    const int more = static_cast<int>(lines.size()) - static_cast<int>(shown.size());
    if (more > 0) {
        shown << FeatureFileLoading::tr("... and %1 more (Show Details).").arg(more);
    }
    return shown.join(kLine);
}

// "0", "0 and 1", "0, 1 and 2".
QString setList(const std::vector<int64_t>& sets)
{
    QStringList numbers;
    for (const int64_t set : sets) {
        numbers << QString::number(set);
    }
    // takeLast needs at least one number, which holds because setsStayWritten returns before
    // calling this with an empty list. For sets 4, 6 and 8, last is 8 and the rest joins to "4,
    // 6", giving "4, 6 and 8".
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? last : FeatureFileLoading::tr("%1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

QString setsStayWritten(const std::vector<int64_t>& sets)
{
    if (sets.empty()) {
        return FeatureFileLoading::tr("No sequencer set was written.");
    }
    if (sets.size() == 1) {
        return FeatureFileLoading::tr("Sequencer set %1 stays written.").arg(setList(sets));
    }
    return FeatureFileLoading::tr("Sequencer sets %1 stay written.").arg(setList(sets));
}

// What a refused write left on the camera: the values put back, those that could not be.
QString putBack(const FeatureFileLoadReport& report)
{
    QStringList lines;
    if (!report.notPutBack.empty()) {
        QStringList names;
        for (const std::string& name : report.notPutBack) {
            names << textOf(name);
        }
        lines << FeatureFileLoading::tr("These features could not be put back: %1.")
                     .arg(names.join(QStringLiteral(", ")));
        // The wording depends on report.sequence because each section's undo covers only what was
        // written for that one section, not the whole file.
        lines << (report.sequence
                      ? FeatureFileLoading::tr("The other values written for the refused set were put back.")
                      : FeatureFileLoading::tr("The other values written from the file were put back."));
    } else if (report.changedBeforeRefusal) {
        lines << (report.sequence ? FeatureFileLoading::tr("The values written for the refused set were put back.")
                                  : FeatureFileLoading::tr("The values written from the file were put back."));
    } else {
        // Refused at its first change: there is nothing to put back.
        lines << (report.sequence ? FeatureFileLoading::tr("The refused set's values were not changed.")
                                  : FeatureFileLoading::tr("The camera's values were not changed."));
    }
    return lines.join(kLine);
}

}  // namespace

QString FeatureFileLoading::loadedMessage(const QString& fileName, const FeatureFileLoadReport& report)
{
    // The count only picks the singular or plural heading; the lines themselves go through
    // shownLines and its limit.
    const int count = static_cast<int>(report.leftOut.size());
    const QString heading =
        count == 1 ? tr("1 line of the file was left out:") : tr("%1 lines of the file were left out:").arg(count);
    return tr("Loaded the camera settings from file %1.").arg(fileName) + kParagraph + heading + kLine +
           shownLines(report.leftOut);
}

// Holds every left-out line with no limit; the warning itself shows only the first kShownLines of
// them.
QString FeatureFileLoading::leftOutDetails(const FeatureFileLoadReport& report)
{
    QStringList lines;
    for (const std::string& line : report.leftOut) {
        lines << textOf(line);
    }
    return lines.join(kLine);
}

QString FeatureFileLoading::failedMessage(const QString& fileName, const FeatureFileLoadReport& report)
{
    // The flags are tested in the order the load sets them: read after parsing, writing after the
    // checks passed. A flag that is still false means no feature had been written yet.
    if (!report.read) {
        return tr("Failed to read the camera settings from file %1.").arg(fileName) + kParagraph +
               tr("Nothing was written to the camera.");
    }
    if (!report.writing) {
        return tr("Did not load the camera settings from file %1: values in it do not fit this camera.")
                   .arg(fileName) +
               kParagraph + tr("Nothing was written to the camera.") + kLine + shownLines(report.badValues);
    }
    QStringList lines;
    QString headline;
    if (!report.refused.empty()) {
        // A value outside its feature's limits never reached the camera: the camera did not
        // refuse it, the file asks for more than this camera offers.
        headline = report.outOfRange.size() == report.refused.size()
                       ? tr("Failed to load the camera settings from file %1: a value is out of range for this camera.")
                             .arg(fileName)
                       : tr("Failed to load the camera settings from file %1: the camera refused a value.")
                             .arg(fileName);
        lines << putBack(report);
    } else {
        headline = tr("Failed to load the camera settings from file %1.").arg(fileName);
        // This failure was not a refusal, so no undo ran. A sequence load instead names the sets
        // that stay written, just below.
        if (!report.sequence) {
            lines << tr("Values written before the failure may stay written.");
        }
    }
    // Order of the body: what was put back, then the sets stored, then the refused lines.
    if (report.sequence) {
        lines << setsStayWritten(report.setsStored);
    }
    if (!report.refused.empty()) {
        lines << shownLines(report.refused);
    }
    return headline + kParagraph + lines.join(kLine);
}

void FeatureFileLoading::loadReporting(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps) noexcept
{
    const QString& source = dataLayerLogSources().fileIO;
    const QString function = QStringLiteral("loadFeatures");
    try {
        // A null file name becomes an empty name here; load then throws "Filename is empty." and
        // that failure is reported through failedMessage.
        const QString name = QString::fromUtf8(fileName ? fileName : "");
        // Declared outside the inner try so that its catch can describe how far the load got
        // before it threw.
        FeatureFileLoadReport report;
        try {
            FeaturePersistence::load(fileName, nodeMaps, true, report);
        } catch (...) {
            // failedMessage itself can throw while it builds the text; the outer catch reports
            // that case.
            reportCurrentException(source, function, failedMessage(name, report));
            return;
        }
        // A load with nothing left out only adds a log row and opens no dialog.
        if (report.leftOut.empty()) {
            postLogMessage(VeldoViewer::Info, source, tr("Loaded the camera settings from file %1.").arg(name));
        } else {
            showWarningMessageAsync(source, function, loadedMessage(name, report), leftOutDetails(report));
        }
    } catch (...) {
        // Out of memory while the message was made.
        reportCurrentException(source, function, tr("Failed to load the camera settings from file."));
    }
}
