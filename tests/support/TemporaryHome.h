// A home folder of the test's own while it lives: HOME and XDG_CONFIG_HOME point at fresh
// empty folders, so the user's standard folders (Pictures, Documents) are just those the
// test makes, and both variables are set back when it ends. Make it after the case's first
// settings access: Qt fixes the settings file's folder then, and this leaves it alone.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

class TemporaryHome {
public:
    TemporaryHome()
        : savedHome_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(root_.filePath(QStringLiteral("home")));
        QDir().mkpath(root_.filePath(QStringLiteral("config")));
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))));
    }
    ~TemporaryHome()
    {
        qputenv("HOME", savedHome_);
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool isValid() const { return root_.isValid(); }
    QString path() const { return root_.filePath(QStringLiteral("home")); }
    // A path below the home folder; with `make` the folder is created.
    QString folder(const QString& relative, bool make = false) const
    {
        const QString made = QDir(path()).filePath(relative);
        if (make) {
            QDir().mkpath(made);
        }
        return made;
    }

private:
    QByteArray savedHome_;
    QByteArray savedConfig_;
    QTemporaryDir root_;
};
