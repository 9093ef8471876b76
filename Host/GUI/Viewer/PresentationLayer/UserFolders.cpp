/*
 * Gives dialogs a start folder that exists on disk: the folder given, else the first standard
 * location that exists, else home.
 */
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString existingUserFolder(QStandardPaths::StandardLocation location)
{
    for (const QString& folder : QStandardPaths::standardLocations(location)) {
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::homePath();
}

QString existingFolderOr(const QString& folder, QStandardPaths::StandardLocation location)
{
    // An empty folder goes straight to the fallback.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : existingUserFolder(location);
}
