// The application's settings file as text, for tests that check what was stored the way
// any INI reader would see it, or that hand the program a file written by someone else.
// Each test process has its own XDG_CONFIG_HOME (support/QtTestMain.cpp).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace settingsfile {

// The viewer's identity, so that default QSettings objects open the viewer's own file.
inline void useViewerIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvel"));
    QCoreApplication::setApplicationName(QStringLiteral("nivraViewer"));
}

inline QString path()
{
    return QSettings().fileName();
}

// Write before any QSettings object of the process has read the file.
inline void write(const QString& text)
{
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        out.write(text.toUtf8());
    }
}

inline QString read()
{
    QFile in(path());
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// "group/key" (the General group as "key") to the value text as it stands in the file.
inline QMap<QString, QString> values()
{
    QMap<QString, QString> result;
    QString group;
    for (const QString& rawLine : read().split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            if (group == QLatin1String("General")) {
                group.clear();
            }
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals);
        result.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key, line.mid(equals + 1));
    }
    return result;
}

// The keys of one group as they stand in the file.
inline QStringList keysOf(const QString& group)
{
    QStringList keys;
    const QString prefix = group + QLatin1Char('/');
    for (const QString& key : values().keys()) {
        if (key.startsWith(prefix)) {
            keys << key.mid(prefix.size());
        }
    }
    return keys;
}

}  // namespace settingsfile
