// Linked into the test programs of this folder: before each case, whatever earlier cases
// of the same process left behind is put back as a fresh process has it, so that a program
// passes run whole and repeated, not only case by case under CTest. That is the favourites
// store every tree shares, the node-debug switch that is read once, the documentation's
// online choice that holds for the process, the application's identity and settings files,
// and error reports nobody delivered.
#include "AsyncErrorQueue.h"
#include "DocumentationHelper.h"
#include "FavoritesData.h"
#include "NodeDebug.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace {

struct Identity {
    QString organization;
    QString domain;
    QString application;
};

Identity currentIdentity()
{
    return {QCoreApplication::organizationName(), QCoreApplication::organizationDomain(),
            QCoreApplication::applicationName()};
}

void removeSettingsFiles()
{
    // The folder is the test process's own (support/QtTestMain.cpp). Qt reads a settings
    // file again when it has changed under it.
    QDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFileInfo info(folder.filePath(entry));
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.filePath()).removeRecursively();
        } else {
            folder.remove(entry);
        }
    }
}

class ProcessStateReset : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        if (!started_) {
            initial_ = currentIdentity();
            started_ = true;
        }
        QCoreApplication::setOrganizationName(initial_.organization);
        QCoreApplication::setOrganizationDomain(initial_.domain);
        QCoreApplication::setApplicationName(initial_.application);
        removeSettingsFiles();
        FavoritesData::instance().reset();
        forgetNodeDebugSetting();
        DocumentationHelper::forgetOnlineChoice();
        AsyncErrorQueue::instance()->clear();
    }

private:
    bool started_ = false;
    Identity initial_;
};

// GoogleTest owns and runs the listener; it is added before main starts the cases.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return true;
}();

}  // namespace
