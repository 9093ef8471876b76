// The feature serializer with a camera of the test producer: the order of its signals and of
// the acquisition's stop and restart around a feature file, its actions, its one pair of
// connections to the camera controller, and its file dialogs (driven by a timer).
#include "FeatureSerializer.h"
#include "SerializerCameraFixture.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using serializer_tests::SerializerCameraFixture;

// QObject::receivers is protected; this view of an object only reads it.
class ReceiverCount : public QObject {
public:
    // Reaches the protected receivers() through this subclass. The signal is named by its SIGNAL()
    // signature string.
    static int of(QObject* sender, const char* signal)
    {
        return static_cast<ReceiverCount*>(sender)->receivers(signal);
    }
};

// How many connections of the controller's `signal` reach the serializer's updateActions,
// whether this process made the serializer just now or a case before: they are taken away,
// counted and put back.
template <typename Signal>
int connectionsToUpdateActions(CameraController* controller, Signal signal, const char* signature,
                               FeatureSerializer* serializer)
{
    // Counts the receivers before the disconnect.
    const int all = ReceiverCount::of(controller, signature);
    // Removes every connection from the signal to updateActions, so the drop in receivers is their
    // number.
    QObject::disconnect(controller, signal, serializer, &FeatureSerializer::updateActions);
    const int count = all - ReceiverCount::of(controller, signature);
    // Puts back as many connections as were taken away, so later cases see the same wiring.
    for (int connection = 0; connection < count; ++connection) {
        QObject::connect(controller, signal, serializer, &FeatureSerializer::updateActions);
    }
    return count;
}

// Answers the next modal file dialog once it runs its event loop.
class FileDialogDriver : public QObject {
public:
    // Checks every 5 ms whether the active modal widget is a QFileDialog. The timer is stopped
    // before answering, so the answer runs only once.
    explicit FileDialogDriver(std::function<void(QFileDialog&)> answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer_.stop();
                answer_(*dialog);
                answered_ = true;
            }
        });
        // Starts on construction, so the driver must exist before the call that opens the dialog.
        // That call blocks in the dialog's own event loop, where this timer fires.
        timer_.start(5);
    }
    bool answered() const { return answered_; }

private:
    std::function<void(QFileDialog&)> answer_;
    QTimer timer_;
    bool answered_ = false;
};

// The name is model_serial.vfs. A serial with a slash is dropped, giving "M1.vfs". In the model, a
// slash becomes "_" while the dots of "../M1" stay, and a model that is just ".." becomes "__".
TEST(FeatureSerializerNameTest, ProposedFileNames)
{
    EXPECT_EQ(FeatureSerializer::proposedFileName("M1", "12345"), "M1_12345.vfs");
    EXPECT_EQ(FeatureSerializer::proposedFileName("M1", "12/345"), "M1.vfs");
    // The model name is a camera's text too.
    EXPECT_EQ(FeatureSerializer::proposedFileName("../M1", "7"), ".._M1_7.vfs");
    EXPECT_EQ(FeatureSerializer::proposedFileName("..", "7"), "__7.vfs");
}

class FeatureSerializerTest : public SerializerCameraFixture {
protected:
    QString file(const QString& name) const { return folder_.filePath(name); }

    // Records the serializer's signals and the controller's grab signals in order.
    void record(FeatureSerializer& serializer)
    {
        // Builds a slot that appends the given name to events_.
        auto note = [this](const char* what) { return [this, what] { events_ << QString::fromLatin1(what); }; };
        QObject::connect(&serializer, &FeatureSerializer::featureStreamLoadStarted, note("load started"));
        // Also records whether the camera was grabbing when the load finished.
        QObject::connect(&serializer, &FeatureSerializer::featureStreamLoadFinished, [this] {
            events_ << (controller_->isGrabbing() ? "load finished while grabbing" : "load finished");
        });
        QObject::connect(&serializer, &FeatureSerializer::featureStreamSaveStarted, note("save started"));
        QObject::connect(&serializer, &FeatureSerializer::featureStreamSaveFinished, note("save finished"));
        QObject::connect(&serializer, &FeatureSerializer::nodeMapRefreshRequest, note("refresh"));
        // The serializer is the context object, so these connections go away when the serializer
        // is destroyed, while the controller lives on.
        QObject::connect(controller_, &CameraController::grabStarted, &serializer, note("grab started"));
        QObject::connect(controller_, &CameraController::grabStopped, &serializer, note("grab stopped"));
    }

    QTemporaryDir folder_;
    QStringList events_;
};

TEST_F(FeatureSerializerTest, LoadingWhileGrabbingPausesAcquisitionAroundTheFile)
{
    // The second argument leaves the camera grabbing, as the assertion after it checks.
    openCamera("Korvel|M1|12345", true);
    ASSERT_TRUE(controller_->isGrabbing());
    FeatureSerializer serializer(nullptr);
    serializer.setCamera(camera());
    // Saving first gives a file that this camera accepts on load.
    serializer.saveFeatures(file("settings.vfs"));
    ASSERT_TRUE(QFileInfo(file("settings.vfs")).size() > 0);
    ASSERT_TRUE(controller_->isGrabbing());

    // Recording starts after the save, so only the load's events are listed.
    record(serializer);
    serializer.loadFeatures(file("settings.vfs"));
    // Acquisition stops after the load starts and restarts only after the finish and the refresh
    // request.
    EXPECT_EQ(events_, (QStringList{"load started", "grab stopped", "load finished", "refresh", "grab started"}));
    EXPECT_TRUE(controller_->isGrabbing());
}

TEST_F(FeatureSerializerTest, SavingWhileNotGrabbingStartsNothing)
{
    openCamera("Korvel|M1|12345");
    FeatureSerializer serializer(nullptr);
    serializer.setCamera(camera());
    record(serializer);
    serializer.saveFeatures(file("settings.vfs"));
    EXPECT_EQ(events_, (QStringList{"save started", "save finished"}));
    EXPECT_FALSE(controller_->isGrabbing());
    EXPECT_TRUE(QFileInfo(file("settings.vfs")).size() > 0);
}

TEST_F(FeatureSerializerTest, ActionsFollowTheOpenCameraAndWithoutOneNothingHappens)
{
    openCamera("Korvel|M1|12345");
    FeatureSerializer serializer(nullptr);
    record(serializer);
    // Without a camera, both actions are disabled, and saveAction gives the same action each time.
    EXPECT_FALSE(serializer.saveAction()->isEnabled());
    EXPECT_FALSE(serializer.loadAction()->isEnabled());
    EXPECT_EQ(serializer.saveAction(), serializer.saveAction());
    // With no camera, neither call emits anything or writes a file.
    serializer.saveFeatures(file("none.vfs"));
    serializer.loadFeatures(file("none.vfs"));
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file("none.vfs")));

    serializer.setCamera(camera());
    EXPECT_TRUE(serializer.saveAction()->isEnabled());
    EXPECT_TRUE(serializer.loadAction()->isEnabled());
    // Shutting down leaves the actions as they were.
    serializer.shutDown();
    EXPECT_TRUE(serializer.saveAction()->isEnabled());

    controller_->closeCamera();
    // This serializer is called by hand to follow the closed camera.
    serializer.updateActions();
    EXPECT_FALSE(serializer.saveAction()->isEnabled());
    events_.clear();
    serializer.saveFeatures(file("closed.vfs"));
    EXPECT_TRUE(events_.isEmpty());

    serializer.removeCamera();
    EXPECT_FALSE(serializer.loadAction()->isEnabled());
}

TEST_F(FeatureSerializerTest, OneConnectionToTheControllerHoweverOftenItIsAskedFor)
{
    CameraController* controller = CameraController::instance();
    FeatureSerializer* first = FeatureSerializer::instance();
    // Taken before the repeated instance() calls, which must add no receivers.
    const int connected = ReceiverCount::of(controller, SIGNAL(cameraConnected(Camera*)));
    const int disconnected = ReceiverCount::of(controller, SIGNAL(cameraDisconnected(Camera*)));
    for (int call = 0; call < 10; ++call) {
        EXPECT_EQ(FeatureSerializer::instance(), first);
    }
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(ReceiverCount::of(controller, SIGNAL(cameraConnected(Camera*))), connected);
    EXPECT_EQ(ReceiverCount::of(controller, SIGNAL(cameraDisconnected(Camera*))), disconnected);
    // The shared instance has exactly one connection to updateActions from each signal.
    EXPECT_EQ(connectionsToUpdateActions(controller, &CameraController::cameraConnected,
                                         SIGNAL(cameraConnected(Camera*)), first),
              1);
    EXPECT_EQ(connectionsToUpdateActions(controller, &CameraController::cameraDisconnected,
                                         SIGNAL(cameraDisconnected(Camera*)), first),
              1);

    // And through them the actions follow the camera.
    openCamera("Korvel|M1|12345");
    first->setCamera(camera());
    // No updateActions call here: the controller's signals alone change the action.
    controller_->closeCamera();
    EXPECT_FALSE(first->loadAction()->isEnabled());
    controller_->openCamera();
    EXPECT_TRUE(first->loadAction()->isEnabled());
    // Leaves the shared instance without this test's camera.
    first->removeCamera();
}

TEST_F(FeatureSerializerTest, TheDialogsProposeTheNameAndRememberOnlyAcceptedFolders)
{
    openCamera("Korvel|M1|12345");
    FeatureSerializer serializer(nullptr);
    serializer.setCamera(camera());
    // Made if missing, so the save dialog can start in it.
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first();
    ASSERT_TRUE(QDir().mkpath(documents));

    // Cancelled: the proposal was made, nothing is stored.
    QString proposed;
    QString openedIn;
    {
        FileDialogDriver cancel([&](QFileDialog& dialog) {
            // The file the dialog proposes before anything is chosen.
            proposed = dialog.selectedFiles().value(0);
            openedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        serializer.saveFeatures();
        EXPECT_TRUE(cancel.answered());
    }
    EXPECT_EQ(QFileInfo(proposed).fileName(), "M1_12345.vfs");
    EXPECT_EQ(openedIn, QDir(documents).absolutePath());
    QSettings settings;
    settings.beginGroup(QStringLiteral("FeatureSerialization"));
    // A cancelled dialog leaves the whole FeatureSerialization group empty.
    EXPECT_TRUE(settings.childKeys().isEmpty()) << settings.childKeys().join(", ").toStdString();

    // Accepted in another folder: the file is written and the folder remembered.
    {
        FileDialogDriver accept([&](QFileDialog& dialog) {
            dialog.setDirectory(folder_.path());
            dialog.selectFile(QStringLiteral("M1_12345.vfs"));
            // Invoked by name, through the meta-object system.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        serializer.saveFeatures();
        EXPECT_TRUE(accept.answered());
    }
    EXPECT_TRUE(QFileInfo(file("M1_12345.vfs")).size() > 0);
    // The folder is stored as an absolute path. Only the save dialog's key is written.
    EXPECT_EQ(settings.value(QStringLiteral("Folder")).toString(), QDir(folder_.path()).absolutePath());
    EXPECT_TRUE(settings.contains(QStringLiteral("FileSaveDlg")));
    EXPECT_FALSE(settings.contains(QStringLiteral("FileLoadDlg")));

    // The load dialog opens there next.
    {
        FileDialogDriver cancel([&](QFileDialog& dialog) {
            openedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        serializer.loadFeatures();
        EXPECT_TRUE(cancel.answered());
    }
    // The load dialog starts in the folder the save remembered and writes no key of its own.
    EXPECT_EQ(openedIn, QDir(folder_.path()).absolutePath());
    EXPECT_FALSE(settings.contains(QStringLiteral("FileLoadDlg")));
}

// The dialogs start in the folder last used, else in the Documents folder, else in the home
// folder: never in the working directory of the process, which a folder that does not exist
// would give.
TEST_F(FeatureSerializerTest, TheDialogsStartInTheLastFolderOrDocumentsOrElseTheHomeFolder)
{
    openCamera("Korvel|M1|12345");
    FeatureSerializer serializer(nullptr);
    serializer.setCamera(camera());
    struct Case {
        const char* what;
        bool documents;
        // The folder is stored even when it does not exist, for the cases that test a vanished
        // folder.
        const char* stored;  // the folder last used, below the home folder; null: none
        bool storedExists;
        const char* expected;  // below the home folder
    };
    const Case cases[] = {
        {"Documents exists", true, nullptr, false, "Documents"},
        {"no Documents", false, nullptr, false, ""},
        {"the folder last used", true, "last", true, "last"},
        {"the folder last used is gone", true, "gone", false, "Documents"},
        {"the folder last used is gone and no Documents", false, "gone", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no stored folder.
        QSettings().remove(QStringLiteral("FeatureSerialization"));
        // A fresh home folder for each case, gone when the pass ends.
        const TemporaryHome home;
        ASSERT_TRUE(home.isValid());
        // Documents is made or left out, as the case says.
        home.folder(QStringLiteral("Documents"), c.documents);
        if (c.stored) {
            QSettings().setValue(QStringLiteral("FeatureSerialization/Folder"),
                                 home.folder(QString::fromLatin1(c.stored), c.storedExists));
        }
        // An empty name gives the home folder itself.
        const QString expected = QDir(home.folder(QString::fromLatin1(c.expected))).absolutePath();
        // The save dialog and the load dialog must start in the same folder.
        for (const bool saving : {true, false}) {
            QString openedIn;
            FileDialogDriver cancel([&](QFileDialog& dialog) {
                openedIn = dialog.directory().absolutePath();
                dialog.reject();
            });
            if (saving) {
                serializer.saveFeatures();
            } else {
                serializer.loadFeatures();
            }
            EXPECT_TRUE(cancel.answered());
            EXPECT_EQ(openedIn, expected) << (saving ? "save" : "load");
        }
    }
}

}  // namespace
