/*
 * Resolves the help files and the tool against the program's own folder and keeps each absolute
 * path in a function-local static from its first call on.
 */
#include "ViewerHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace ViewerHelp {

namespace {

// A system-wide installation of the guide wins over the copy shipped beside the program.
const char kSystemProgrammersGuide[] = "/usr/share/doc/veldo/nivra/nivraProgrammersGuide/index.html";

QString besideProgram(const QString& relativePath)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // absolutePath drops the ../ segments, so ../share under the program's folder becomes a share
    // folder beside it.
    return QDir(programFolder.filePath(relativePath)).absolutePath();
}

}  // namespace

QString samplesFolder()
{
    static const QString path = besideProgram(QStringLiteral("../share/veldo/Samples/nivra"));
    return path;
}

QString addrtoolPath()
{
    static const QString path = besideProgram(QStringLiteral("addrtool"));
    return path;
}

QString programmersGuidePath()
{
    // The system copy is checked only once, so installing or removing it later does not change the
    // path for this process.
    static const QString path =
        QFile::exists(QString::fromLatin1(kSystemProgrammersGuide))
            ? QDir(QString::fromLatin1(kSystemProgrammersGuide)).absolutePath()
            : besideProgram(QStringLiteral("../share/veldo/doc/nivra/nivraProgrammersGuide/index.html"));
    return path;
}

QString releaseNotesPath()
{
    static const QString path = besideProgram(QStringLiteral("../share/veldo/ReleaseNotes_nivra.txt"));
    return path;
}

}  // namespace ViewerHelp
