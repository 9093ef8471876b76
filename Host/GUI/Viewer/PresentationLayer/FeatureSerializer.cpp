/*
 * Drives loading and saving a camera's feature file. The two lazily made actions follow whether
 * the serializer's camera is open. The no-argument slots ask for a path in a file dialog whose
 * folder and state persist in the settings. The path slots pause continuous grabbing, have the
 * camera read or write the file through a UTF-8 path and resume grabbing. setCamera, removeCamera
 * and the controller's connect and disconnect signals keep the actions' enabled state current.
 */
#include "FeatureSerializer.h"

#include "Camera.h"
#include "CameraController.h"
#include "ControllerAfterCamera.h"
#include "FileNameFields.h"
#include "LogSourceNames.h"
#include "OperationErrors.h"
#include "UserFolders.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace {

// Settings keys, all under the group kGroup; the load and save dialogs keep separate states but
// share one folder.
const QString kGroup = QStringLiteral("FeatureSerialization");
const QString kFolderKey = QStringLiteral("Folder");
const QString kLoadStateKey = QStringLiteral("FileLoadDlg");
const QString kSaveStateKey = QStringLiteral("FileSaveDlg");
const QString kExtension = QStringLiteral(".vfs");

// The source of the camera's own reports of a feature file: one file, one source.
const QString& fileIOSource()
{
    // Translated once, on the first call, and kept for the process.
    static const QString source = VeldoViewer::LogSourceNames::translated().fileIO;
    return source;
}

// With %1 filled in, the first filter reads "Veldo Feature Stream (*.vfs)"; saveFeatures picks it
// by cutting at the first ";;".
QString nameFilter() { return QStringLiteral("Veldo Feature Stream (*%1);;All files (*)").arg(kExtension); }

// The file dialog both commands share; null parent for the single instance.
void prepareDialog(QFileDialog& dialog, QSettings& settings, const QString& stateKey)
{
    dialog.setNameFilter(nameFilter());
    // A folder that is gone since (or a user without a Documents folder) would open the
    // dialog in the working directory of the process.
    dialog.setDirectory(existingFolderOr(settings.value(kFolderKey).toString(), QStandardPaths::DocumentsLocation));
    dialog.restoreState(settings.value(stateKey).toByteArray());
}

void storeDialog(const QFileDialog& dialog, QSettings& settings, const QString& stateKey)
{
    settings.setValue(stateKey, dialog.saveState());
    // Stores the folder the dialog was in when accepted, so the next load or save starts there.
    settings.setValue(kFolderKey, dialog.directory().absolutePath());
}

}  // namespace

FeatureSerializer* FeatureSerializer::instance()
{
    return controllerAfterCamera<FeatureSerializer>([] {
        CameraController* controller = CameraController::instance();
        // Made without a dialog parent, so its file dialogs open as top-level windows.
        auto made = std::make_unique<FeatureSerializer>(nullptr);
        connect(controller, &CameraController::cameraConnected, made.get(), &FeatureSerializer::updateActions);
        connect(controller, &CameraController::cameraDisconnected, made.get(),
                &FeatureSerializer::updateActions);
        return made;
    });
}

FeatureSerializer::FeatureSerializer(QWidget* dialogParent) : QObject(nullptr), dialogParent(dialogParent) {}

QAction* FeatureSerializer::saveAction()
{
    if (!saveFeaturesAction) {
        saveFeaturesAction = new QAction(this);
        saveFeaturesAction->setEnabled(false);
        // The string-based connect names the no-argument saveFeatures(), which asks for a path,
        // not the overload taking a file name.
        connect(saveFeaturesAction, SIGNAL(triggered()), this, SLOT(saveFeatures()));
    }
    return saveFeaturesAction;
}

QAction* FeatureSerializer::loadAction()
{
    if (!loadFeaturesAction) {
        loadFeaturesAction = new QAction(this);
        loadFeaturesAction->setEnabled(false);
        connect(loadFeaturesAction, SIGNAL(triggered()), this, SLOT(loadFeatures()));
    }
    return loadFeaturesAction;
}

QString FeatureSerializer::proposedFileName(const QString& modelName, const QString& serialNumber)
{
    // Example: model "A/B" and serial "123" give "A_B_123.vfs"; serial "12/3" gives "A_B.vfs".
    QString name = safeFileNameField(modelName);
    if (!serialNumber.contains(QLatin1Char('/'))) {
        name += QLatin1Char('_') + serialNumber;
    }
    return name + kExtension;
}

void FeatureSerializer::setActionsEnabled(bool enabled)
{
    if (saveFeaturesAction) {
        saveFeaturesAction->setEnabled(enabled);
    }
    if (loadFeaturesAction) {
        loadFeaturesAction->setEnabled(enabled);
    }
}

void FeatureSerializer::setCamera(Camera* newCamera)
{
    // Dropping the old camera first disables the actions; a null camera leaves them disabled.
    removeCamera();
    if (!newCamera) {
        return;
    }
    camera = newCamera;
    // A camera set while still closed keeps the actions disabled until cameraConnected calls
    // updateActions.
    setActionsEnabled(camera->isOpen());
}

void FeatureSerializer::removeCamera()
{
    if (camera) {
        camera = nullptr;
        setActionsEnabled(false);
    }
}

void FeatureSerializer::shutDown() {}

// Reads the camera through the QPointer, so a deleted camera counts as none.
void FeatureSerializer::updateActions() { setActionsEnabled(camera && camera->isOpen()); }

void FeatureSerializer::loadFeatures(QString fileName)
{
    if (!camera || !camera->isOpen()) {
        return;
    }
    emit featureStreamLoadStarted();
    CameraController* controller = CameraController::instance();
    // Grabbing is stopped for the file and restarted only when it ran before, after the refresh
    // request.
    const bool wasGrabbing = controller->isGrabbing();
    if (wasGrabbing) {
        controller->stopContinuousGrab();
    }
    runReportingExceptions(fileIOSource(), QStringLiteral("loadFeatures"),
                           tr("Failed to load the camera feature file %1.").arg(fileName),
                           [&] { camera->loadFeatures(fileName.toUtf8().constData()); });
    emit featureStreamLoadFinished();
    emit nodeMapRefreshRequest();
    if (wasGrabbing) {
        controller->startContinuousGrab();
    }
}

void FeatureSerializer::saveFeatures(QString fileName)
{
    if (!camera || !camera->isOpen()) {
        return;
    }
    emit featureStreamSaveStarted();
    CameraController* controller = CameraController::instance();
    const bool wasGrabbing = controller->isGrabbing();
    if (wasGrabbing) {
        controller->stopContinuousGrab();
    }
    runReportingExceptions(fileIOSource(), QStringLiteral("saveFeatures"),
                           tr("Failed to save the camera feature file %1.").arg(fileName),
                           [&] { camera->saveFeatures(fileName.toUtf8().constData()); });
    if (wasGrabbing) {
        controller->startContinuousGrab();
    }
    emit featureStreamSaveFinished();
}

void FeatureSerializer::loadFeatures()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    QFileDialog dialog(dialogParent);
    // ExistingFile lets the user pick only a file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepareDialog(dialog, settings, kLoadStateKey);
    // A cancelled dialog leaves the stored folder and state untouched.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    storeDialog(dialog, settings, kLoadStateKey);
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog without a selection does nothing.
    const QString fileName = files.isEmpty() ? QString() : files.first();
    if (!fileName.isEmpty()) {
        runReportingExceptions(fileIOSource(), QStringLiteral("loadFeatures"),
                               tr("Failed to load the camera feature file %1.").arg(fileName),
                               [&] { loadFeatures(fileName); });
    }
}

void FeatureSerializer::saveFeatures()
{
    // Checked before the dialog opens, since the proposed name needs the camera's model and
    // serial.
    if (!camera || !camera->isOpen()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(kGroup);
    QFileDialog dialog(dialogParent);
    prepareDialog(dialog, settings, kSaveStateKey);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(kExtension);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(proposedFileName(QString::fromStdString(camera->getModelName()),
                                       QString::fromStdString(camera->getSerialNumber())));
    // Preselects the .vfs filter rather than "All files".
    dialog.selectNameFilter(nameFilter().section(QStringLiteral(";;"), 0, 0));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    storeDialog(dialog, settings, kSaveStateKey);
    const QStringList files = dialog.selectedFiles();
    const QString fileName = files.isEmpty() ? QString() : files.first();
    if (!fileName.isEmpty()) {
        runReportingExceptions(fileIOSource(), QStringLiteral("saveFeatures"),
                               tr("Failed to save the camera feature file %1.").arg(fileName),
                               [&] { saveFeatures(fileName); });
    }
}
