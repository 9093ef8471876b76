// The main of the test programs of Qt code: GoogleTest inside a QApplication. Each test
// case runs in a process of its own (CTest), and each process gets fresh folders for its
// settings (XDG_CONFIG_HOME), for its temporary files (TMPDIR) and for HOME, so that no test
// sees another's settings or log file, nor the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Points an environment variable at a new folder below `root`, unless the caller set it.
void useFolderOf(const QTemporaryDir& root, const char* variable, const char* name)
{
    const QString path = root.filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

}  // namespace

int main(int argc, char** argv)
{
    // A run by hand without a display still works: Qt's offscreen platform draws anything
    // but OpenGL.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir root;
    if (!root.isValid()) {
        return EXIT_FAILURE;
    }
    useFolderOf(root, "XDG_CONFIG_HOME", "config");
    useFolderOf(root, "HOME", "home");
    useFolderOf(root, "TMPDIR", "tmp");

    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
