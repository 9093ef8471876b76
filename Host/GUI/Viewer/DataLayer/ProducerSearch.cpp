#include "ProducerSearch.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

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

// As the consumer helper makes its candidates: a separator unless the folder ends in one.
QString candidateIn(const QString& folder, const QString& fileName)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder + fileName
                                                                                   : folder + QLatin1Char('/') + fileName;
}

// The file the process has loaded under this name or path, empty when none. The look-up
// loads nothing and gives its reference back.
QString loadedFile(const QString& nameOrPath)
{
    void* handle = ::dlopen(QFile::encodeName(nameOrPath).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return QString();
    }
    QString path;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        path = QFile::decodeName(map->l_name);
    }
    ::dlclose(handle);
    return path;
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QStringList ProducerSearch::folders(const QString& searchPath)
{
    return searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString ProducerSearch::loadedProducer(const QString& fileName, const QStringList& searched)
{
    // The consumer helper tries the name first, left to the loader's own search, then each
    // folder's file in turn; the first that loads is the one.
    QString loaded = loadedFile(fileName);
    for (int folder = 0; loaded.isEmpty() && folder < searched.size(); ++folder) {
        const QString candidate = candidateIn(searched[folder], fileName);
        if (QFileInfo::exists(candidate)) {
            loaded = loadedFile(candidate);
        }
    }
    return loaded;
}

QString ProducerSearch::finding(const QString& folder, const QString& fileName, const QString& loaded)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) {
        return tr("no such folder");
    }
    if (!folderInfo.isDir()) {
        return tr("not a folder");
    }
    const QString path = candidateIn(folder, fileName);
    if (!QFileInfo::exists(path)) {
        return tr("no %1 in it").arg(fileName);
    }
    if (!loaded.isEmpty() && sameFile(path, loaded)) {
        return tr("%1 was loaded").arg(fileName);
    }
    // The loader refused this file when the consumer helper tried it (no file before the one
    // loaded, if any, could be loaded); asked again, it says why. Should it take the file now
    // (it changed meanwhile), it is let go at once.
    ::dlerror();
    if (void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
        ::dlclose(handle);
        return tr("%1 is there and can be loaded now").arg(fileName);
    }
    return tr("%1 cannot be loaded: %2").arg(fileName, loaderReason(path));
}

QString ProducerSearch::explain(const char* fileName, const char* searchPath, const QString& failure)
{
    const QString file = QString::fromLocal8Bit(fileName ? fileName : "");
    const QString variable = QString::fromLatin1(kSearchPathVariable);
    const QStringList searched = folders(searchPath ? QString::fromLocal8Bit(searchPath) : QString());
    const QString loaded = loadedProducer(file, searched);
    bool loadedFromAFolder = false;
    for (const QString& folder : searched) {
        loadedFromAFolder = loadedFromAFolder || (!loaded.isEmpty() && sameFile(candidateIn(folder, file), loaded));
    }

    QStringList lines;
    lines << tr("The GenTL producer %1 could not be started.").arg(file);
    if (!searchPath) {
        lines << tr("%1 is not set, so no folder was searched for it.").arg(variable);
    } else if (searched.isEmpty()) {
        lines << tr("%1 names no folder, so none was searched for it.").arg(variable);
    }
    if (!loaded.isEmpty() && !loadedFromAFolder) {
        // The loader found it by its name alone (a library path of the system or the
        // environment), before any folder.
        lines << tr("%1 was loaded from %2 by the system's library search.").arg(file, loaded);
    } else if (!searched.isEmpty()) {
        lines << tr("Folders searched (%1):").arg(variable);
        for (const QString& folder : searched) {
            const QString found = finding(folder, file, loaded);
            lines << QStringLiteral("%1: %2").arg(folder, found);
            // The folders after the one whose file was loaded were not searched.
            if (!loaded.isEmpty() && sameFile(candidateIn(folder, file), loaded)) {
                break;
            }
        }
    }
    if (!failure.isEmpty()) {
        lines << tr("Reason: %1").arg(failure);
    }
    return lines.join(QLatin1Char('\n'));
}
