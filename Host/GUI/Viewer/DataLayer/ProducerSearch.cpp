#include "ProducerSearch.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The loader's text without the path it begins with, which the line names already.
QString loaderReason(const QString& path)
{
    const char* error = ::dlerror();
    QString reason = error ? QString::fromLocal8Bit(error) : ProducerSearch::tr("no reason given");
    const QString prefix = path + QStringLiteral(": ");
    if (reason.startsWith(prefix)) {
        reason.remove(0, prefix.size());
    }
    return reason;
}

}  // namespace

QStringList ProducerSearch::folders(const QString& searchPath)
{
    return searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString ProducerSearch::finding(const QString& folder, const QString& fileName, bool* loaded)
{
    if (loaded) {
        *loaded = false;
    }
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) {
        return tr("no such folder");
    }
    if (!folderInfo.isDir()) {
        return tr("not a folder");
    }
    // As the consumer helper makes its candidates: a separator unless the folder ends in one.
    const QString path =
        folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder + fileName
                                                                               : folder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path)) {
        return tr("no %1 in it").arg(fileName);
    }
    const QByteArray encoded = QFile::encodeName(path);
    // Already loaded: the failure came later. The look-up takes a reference, given back here.
    if (void* handle = ::dlopen(encoded.constData(), RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(handle);
        if (loaded) {
            *loaded = true;
        }
        return tr("%1 was loaded").arg(fileName);
    }
    // The loader refused this file when the consumer helper tried it; asked again, it says
    // why. Should it take the file now (it changed meanwhile), it is let go at once.
    ::dlerror();
    if (void* handle = ::dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL)) {
        ::dlclose(handle);
        return tr("%1 is there and can be loaded now").arg(fileName);
    }
    return tr("%1 cannot be loaded: %2").arg(fileName, loaderReason(path));
}

QString ProducerSearch::explain(const char* fileName, const char* searchPath, const QString& failure)
{
    const QString file = QString::fromLocal8Bit(fileName ? fileName : "");
    const QString variable = QString::fromLatin1(kSearchPathVariable);
    QStringList lines;
    lines << tr("The GenTL producer %1 could not be started.").arg(file);
    const QStringList searched = folders(searchPath ? QString::fromLocal8Bit(searchPath) : QString());
    if (!searchPath) {
        lines << tr("%1 is not set, so no folder was searched for it.").arg(variable);
    } else if (searched.isEmpty()) {
        lines << tr("%1 names no folder, so none was searched for it.").arg(variable);
    } else {
        lines << tr("Folders searched (%1):").arg(variable);
        for (const QString& folder : searched) {
            bool loaded = false;
            lines << QStringLiteral("%1: %2").arg(folder, finding(folder, file, &loaded));
            // The loader took the first file it could load; the folders after it were not
            // searched, and their files are not loaded here either.
            if (loaded) {
                break;
            }
        }
    }
    if (!failure.isEmpty()) {
        lines << tr("Reason: %1").arg(failure);
    }
    return lines.join(QLatin1Char('\n'));
}
