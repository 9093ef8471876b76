/*
 * Finds the installed documents relative to the program's folder once per process, keeping them in
 * a function-local static table. It opens a document with the desktop's handler and, when the
 * desktop refuses, tells the user the file's path in a message box.
 */
#include "DocumentationFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

namespace {

const QString productDocumentationFolder = QStringLiteral("../share/doc/Tovadoc/files");
const QString documentationFolder = QStringLiteral("../share/doc");

QString trDocuments(const char* text)
{
    return QCoreApplication::translate("DocumentationFiles", text);
}

bool isValidSlot(int slot)
{
    // Slots 3 and 5 pass this test but always hold an empty path, so they count as unavailable.
    return slot >= 0 && slot < documentationSlotCount;
}

QString existingFile(const QDir& dir, const QString& name)
{
    const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
    // cleanPath folds the "..": /opt/app/bin/../share/doc/C/index.html becomes
    // /opt/app/share/doc/C/index.html.
    return QFile::exists(path) ? path : QString();
}

const DocumentationTable& programDocumentation()
{
    static const DocumentationTable table = findInstalledDocumentation(QCoreApplication::applicationDirPath());
    return table;
}

bool endsWithAnyOf(const QString& path, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void tellWhereTheFileIs(const QString& message)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("veldo"), message, QMessageBox::Ok);
    // A path is no mark-up, whatever characters it holds.
    box.setTextFormat(Qt::PlainText);
    // Lets the user select and copy the path from the box.
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.exec();
}

}  // namespace

DocumentationTable findInstalledDocumentation(const QString& programDir)
{
    DocumentationTable table;

    QDir dir(programDir);
    // When the folder is missing, cd fails and leaves dir in the program folder; the flag then
    // keeps the start page, even one named by the settings, out of the table.
    const bool hasProductDocumentation = dir.cd(productDocumentationFolder);
    const QString defaultStartPage = QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("index.htm")));
    QSettings settings;
    settings.beginGroup(QStringLiteral("Tovadoc"));
    // The settings value replaces the default path; an empty value leaves the slot empty.
    const QString startPage = settings.value(QStringLiteral("Location"), defaultStartPage).toString();
    if (hasProductDocumentation && !startPage.isEmpty() && QFile::exists(startPage)) {
        table[ProductDocumentation] = startPage;
    }

    // Back to the program folder, since the cd above moved dir.
    dir.setPath(programDir);
    if (dir.cd(documentationFolder)) {
        table[CppApiDocumentation] = existingFile(dir, QStringLiteral("C++/index.html"));
        table[CApiDocumentation] = existingFile(dir, QStringLiteral("C/index.html"));
        table[CSharpApiDocumentation] = existingFile(dir, QStringLiteral("CSharp/index.html"));
        table[SamplesManual] = existingFile(dir, QStringLiteral("veldo SDK Samples Manual.pdf"));
    }
    return table;
}

bool isDocumentationAvailable(int slot)
{
    return !documentationPath(slot).isEmpty();
}

QString documentationPath(int slot)
{
    return isValidSlot(slot) ? programDocumentation()[static_cast<size_t>(slot)] : QString();
}

bool openDocument(const QString& path)
{
    // An empty or missing path returns false and shows no message.
    if (path.isEmpty() || !QFile::exists(path)) {
        return false;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
        return true;
    }
    // The hint depends on the extension, matched without case, so ".PDF" counts too.
    if (endsWithAnyOf(path, {".htm", ".html"})) {
        tellWhereTheFileIs(trDocuments("Please open this file in a webbrowser:\n\n%1").arg(path));
    } else if (endsWithAnyOf(path, {".pdf"})) {
        tellWhereTheFileIs(trDocuments("Please open this PDF file:\n\n%1").arg(path));
    } else {
        tellWhereTheFileIs(trDocuments("Please open this file:\n\n%1").arg(path));
    }
    return true;
}

bool openDocumentation(int slot)
{
    return isValidSlot(slot) && openDocument(documentationPath(slot));
}
