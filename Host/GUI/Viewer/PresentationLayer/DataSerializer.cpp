/*
 * Implements the serializer. Frames from the grab thread are swapped into a mutex-guarded pointer
 * by setDepthDataSet, and the GUI thread reads them back through latestFrame when the dialog sends
 * a request. save() builds the dialog on first use and wires its request and sequence signals to
 * this object. Each request runs through save(FileSaveInfo), which holds the wait cursor and the
 * busy flag while execute checks the frame, folder and path, creates the folder and writes. The
 * outcome decides whether the dialog hears of a refusal and whether a running sequence is stopped.
 */
#include "DataSerializer.h"

#include "AsyncErrorReporting.h"
#include "Camera.h"
#include "CameraController.h"
#include "ControllerAfterCamera.h"
#include "DataWriter.h"
#include "FeatureSerializer.h"
#include "FileNameFields.h"
#include "LogSourceNames.h"
#include "OperationErrors.h"
#include "PresentationLayer.h"
#include "SaveDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegExp>
#include <QRegExpValidator>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The translated source name is computed on the first call and reused by every error report of
// this file.
const QString& fileIOSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().fileIO;
    return source;
}

// A frame counts only when the pointer is set and it has points. Anything else both disables the
// action and refuses a save.
bool isValid(const DepthDataSetPtr& frame) { return frame && frame->getPoints(); }

// The folder with all its missing parents; false with the system's reason when it cannot be
// made (a file in its way, a folder the user may not write to).
bool makeFolder(const QString& folder, QString& reason)
{
    // An existing folder is accepted without a write test; create_directories is only tried when
    // the folder is absent.
    if (QDir(folder).exists()) {
        return true;
    }
    std::error_code error;
    // encodeName gives the path in the local 8-bit file encoding, and the error_code overload
    // reports failure instead of throwing.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error) {
        // The message is decoded from the local encoding and placed by execute below the error's
        // headline.
        reason = QString::fromLocal8Bit(error.message().c_str());
        return false;
    }
    return true;
}

// Letters, digits, '/', '.', '-', '_', '+', '#', ':', '\' and white space, nothing else.
bool hasOnlyPathCharacters(QString text)
{
    // Built once. A QRegExpValidator answers Acceptable only when the whole text matches, so one
    // character outside the set, such as '*' or '?', fails the path.
    static const QRegExpValidator validator(
        QRegExp(QStringLiteral("[a-zA-Z0-9/.\\-_+#:\\\\\\s]+"), Qt::CaseSensitive, QRegExp::RegExp));
    // validate needs a modifiable position; its value is not used afterwards.
    int position = 0;
    return validator.validate(text, position) == QValidator::Acceptable;
}

// Pushes the wait cursor and marks a request as running for as long as it lives.
class RequestScope {
public:
    // busy is read on the grab thread by setDepthDataSet, which stops announcing sequence frames
    // while a request is being written.
    explicit RequestScope(std::atomic<bool>& busy) : busy_(busy)
    {
        busy_ = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Restoring in the destructor keeps the override-cursor stack balanced when execute returns
    // early or an exception passes through.
    ~RequestScope()
    {
        busy_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
    // A copy would clear the flag and pop the cursor a second time.
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    std::atomic<bool>& busy_;
};

}  // namespace

// controllerAfterCamera makes the camera controller first, so it outlives this object. Made
// without a main window, the serializer takes the presentation layer's window when the dialog is
// built.
DataSerializer* DataSerializer::instance()
{
    return controllerAfterCamera<DataSerializer>(
        [] { return std::make_unique<DataSerializer>(nullptr); });
}

// Registering the types lets them travel through queued and string-based signal connections.
DataSerializer::DataSerializer(QMainWindow* mainWindow) : QObject(nullptr), mainWindow(mainWindow)
{
    registerFileSaveInfoMetaType();
    qRegisterMetaType<DepthDataSetPtr>("DepthDataSetPtr");
}

DataSerializer::~DataSerializer()
{
    // A dialog over the main window dies with it; one without a parent is ours.
    if (dialog && !dialog->parent()) {
        delete dialog.data();
    }
}

QAction* DataSerializer::saveAction()
{
    // Starts disabled and then follows the camera controller's connect and disconnect signals;
    // updateActions later sets it by whether a valid frame is held.
    if (!action) {
        action = new QAction(this);
        action->setEnabled(false);
        CameraController* controller = CameraController::instance();
        connect(controller, &CameraController::cameraConnected, action, &QAction::setEnabled);
        connect(controller, &CameraController::cameraDisconnected, action, &QAction::setDisabled);
        // The string-based connect picks the parameterless save slot, since save is overloaded.
        connect(action, SIGNAL(triggered()), this, SLOT(save()));
    }
    return action;
}

void DataSerializer::setCamera(Camera* newCamera)
{
    // Disconnecting first means a repeated or replacing call never leaves two connections, each
    // delivering every frame.
    removeCamera();
    if (newCamera) {
        camera = newCamera;
        // DirectConnection runs setDepthDataSet on the emitting grab thread. That is why frame is
        // mutex-guarded and busy and sequenceActive are atomics.
        connect(camera, &Camera::depthDataAvailable, this, &DataSerializer::setDepthDataSet, Qt::DirectConnection);
    }
}

void DataSerializer::removeCamera()
{
    if (camera) {
        // A QPointer already cleared by the camera's deletion skips the disconnect;
        // setCamera(nullptr) ends here too.
        disconnect(camera, &Camera::depthDataAvailable, this, &DataSerializer::setDepthDataSet);
        camera = nullptr;
    }
}

void DataSerializer::save()
{
    if (!camera) {
        return;
    }
    // A dialog deleted with its main window clears the QPointer, so the next call builds a new one
    // over the current main window.
    if (!dialog) {
        dialog = new SaveDialog(mainWindow ? mainWindow.data() : PresentationLayer::mainWindow());
        // The static_cast selects the FileSaveInfo overload of save.
        connect(dialog, &SaveDialog::saveRequest, this,
                static_cast<void (DataSerializer::*)(FileSaveInfo)>(&DataSerializer::save));
        connect(dialog, &SaveDialog::saveSequenceStart, this, &DataSerializer::sequenceSaveStart);
        connect(dialog, &SaveDialog::saveSequenceStop, this, &DataSerializer::sequenceSaveStop);
        // During a sequence, each announced frame makes the dialog send one more request.
        connect(this, &DataSerializer::pointCloudAvailable, dialog, &SaveDialog::triggerSavingDataSetInSequence);
    }
    dialog->show();
}

void DataSerializer::shutDown()
{
    // Locked because the grab thread may be swapping in a frame at the same time.
    QMutexLocker lock(&frameMutex);
    if (isValid(frame)) {
        frame.reset();
    }
}

void DataSerializer::sequenceSaveStart() { sequenceActive = true; }

void DataSerializer::sequenceSaveStop() { sequenceActive = false; }

void DataSerializer::setDepthDataSet(DepthDataSetPtr newFrame)
{
    // first is true only when no frame was held, as after construction or shutDown.
    bool first = false;
    {
        DepthDataSetPtr old;
        QMutexLocker lock(&frameMutex);
        first = !frame;
        // Both the swap and the assignment happen under the lock, so latestFrame never sees a
        // frame half-replaced.
        old.swap(frame);
        frame = std::move(newFrame);
        // `old` is released under the lock; it holds no lock of ours.
    }
    // updateActions touches the QAction, a GUI object, so it is queued to this object's thread
    // instead of running on the grab thread.
    if (first) {
        QMetaObject::invokeMethod(this, "updateActions", Qt::QueuedConnection);
    }
    // Frames arriving while a request is written are not announced, so a sequence has at most one
    // request in flight and skips the frames in between.
    if (!busy && sequenceActive) {
        emit pointCloudAvailable();
    }
}

void DataSerializer::updateActions()
{
    if (action) {
        action->setEnabled(isValid(latestFrame()));
    }
}

DepthDataSetPtr DataSerializer::latestFrame()
{
    // Returns a copy of the shared pointer, so the frame stays alive for the caller after the lock
    // is released.
    QMutexLocker lock(&frameMutex);
    return frame;
}

QMap<QString, QString> DataSerializer::fileNameFields() const
{
    QMap<QString, QString> fields;
    // Without a camera the map is empty, and placeholders stay as written.
    if (camera) {
        fields.insert(QStringLiteral("ModelName"), safeFileNameField(QString::fromStdString(camera->getModelName())));
        fields.insert(QStringLiteral("SerialNumber"),
                      safeFileNameField(QString::fromStdString(camera->getSerialNumber())));
    }
    return fields;
}

QString DataSerializer::expandFileNameBase(const QString& text, const QMap<QString, QString>& fields)
{
    QString expanded = text;
    for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
        // Example: "{modelname}_{SerialNumber}.png" with ModelName "X1" and SerialNumber "42"
        // gives "X1_42.png"; a "{Date}" would stay as it is.
        expanded.replace(QLatin1Char('{') + field.key() + QLatin1Char('}'), field.value(), Qt::CaseInsensitive);
    }
    return expanded;
}

void DataSerializer::collectFileNameFields(FileSaveInfo& info) const
{
    if (!camera) {
        return;
    }
    const QMap<QString, QString> fields = fileNameFields();
    if (info.folder.contains(QLatin1Char('{'))) {
        info.folder = expandFileNameBase(info.folder, fields);
    }
    for (const FileSaveInfo::DataType kind : allDataTypes()) {
        if (info.dataTypes & kind) {
            // operator[] inserts an empty name for a requested kind that had none.
            QString& name = info.fileNames[kind];
            if (name.contains(QLatin1Char('{'))) {
                name = expandFileNameBase(name, fields);
            }
        }
    }
}

void DataSerializer::save(FileSaveInfo info)
{
    // Refused is the default, so a request that arrives with no camera is reported back to the
    // dialog as refused.
    Outcome outcome = Outcome::Refused;
    if (camera) {
        // The scope ends before the dialog is told, so the cursor is restored and busy is cleared
        // first.
        const RequestScope scope(busy);
        outcome = execute(std::move(info));
    }
    // Only a refusal goes back to the dialog, which then keeps its sequence number; a failed write
    // has used it.
    if (outcome == Outcome::Refused && dialog) {
        dialog->refuseRequest();
    }
    // Otherwise every further frame of the sequence would add an error of its own.
    if (outcome != Outcome::Written && camera && sequenceActive) {
        stopSequence();
    }
}

DataSerializer::Outcome DataSerializer::execute(FileSaveInfo info)
{
    // The frame taken here stays fixed for this request; frames arriving during the write replace
    // frame but not data.
    const DepthDataSetPtr data = latestFrame();
    if (!isValid(data)) {
        showErrorMessageAsync(fileIOSource(), QStringLiteral("save"), tr("Tried to save invalid data set."));
        return Outcome::Refused;
    }

    if (info.folder.isEmpty()) {
        showErrorMessageAsync(fileIOSource(), QStringLiteral("save"), tr("No folder chosen to save into."));
        return Outcome::Refused;
    }

    collectFileNameFields(info);

    // Example: folder "C:/out/" with gray name "scan#1.png" is checked as "C:/out/scan#1.png" and
    // passes. Only the folder and the gray range map's name go into the checked text.
    const QString checked = info.folder + ((info.dataTypes & FileSaveInfo::RangeMapGray)
                                               ? info.fileNames.value(FileSaveInfo::RangeMapGray)
                                               : QString());
    if (!hasOnlyPathCharacters(checked)) {
        showErrorMessageAsync(fileIOSource(), QStringLiteral("save"),
                              tr("Invalid characters in path '%1'.").arg(checked));
        return Outcome::Refused;
    }

    QString whyNoFolder;
    if (!makeFolder(info.folder, whyNoFolder)) {
        // The system's reason (a file in the way, no permission) is what the user needs to
        // choose another folder: under the box's headline, as a refused feature value's.
        showErrorMessageAsync(fileIOSource(), QStringLiteral("save"),
                              tr("Failed to create directory '%1'.").arg(info.folder) + QStringLiteral("\n\n") +
                                  whyNoFolder);
        return Outcome::Refused;
    }

    bool written = false;
    // runReportingExceptions reports a thrown error under the given headline. In that case written
    // stays false and the outcome is Failed.
    runReportingExceptions(fileIOSource(), QStringLiteral("save"), tr("Failed to save the data set."),
                           [&] { written = DataWriter::save(data, info); });

    // The device settings are saved whether or not the data was written, and their result does not
    // change the outcome.
    if (info.dataTypes & FileSaveInfo::DeviceSettings) {
        FeatureSerializer::instance()->saveFeatures(info.folder + info.fileNames.value(FileSaveInfo::DeviceSettings));
    }
    return written ? Outcome::Written : Outcome::Failed;
}

void DataSerializer::stopSequence()
{
    // The dialog clears our flag through saveSequenceStop.
    if (dialog) {
        dialog->abortSequence();
    }
    // Cleared here as well, so setDepthDataSet stops announcing at once, before the dialog's
    // signal arrives.
    sequenceActive = false;
}
