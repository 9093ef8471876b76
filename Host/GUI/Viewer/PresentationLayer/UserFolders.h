// Where the viewer's file dialogs and the save dialog's folder start. A user's standard
// folder (Pictures, Documents) need not exist; a dialog given one that does not opens in the
// working directory of the process, which the user never chose. Such a start falls back to
// the home folder.
#pragma once

#include <QStandardPaths>
#include <QString>

// The first of the user's standard folders of this kind that exists; the home folder when
// none does.
QString existingUserFolder(QStandardPaths::StandardLocation location);

// `folder` when it names an existing folder; otherwise existingUserFolder(location).
QString existingFolderOr(const QString& folder, QStandardPaths::StandardLocation location);
