// The viewer's controller for writing frames to disk. It keeps the latest frame of the
// connected camera (received on the grab thread), owns the "Save" action, shows the save
// dialog and executes each of its requests on the GUI thread: it fills the camera's model
// name and serial number into the {ModelName} and {SerialNumber} placeholders (any case),
// checks the target path, creates the folder, has the data writer write the frame and the
// feature serializer the device settings. A request without a folder is refused, never
// written into the working directory of the process.
//
// Sequence saving: while a sequence runs, every frame that arrives when no request is being
// written announces itself (pointCloudAvailable), and the dialog answers with one request.
// A request that fails ends the sequence as the dialog's "Stop" would, but without the
// closing device-settings request, so the failure is reported once. A request refused
// before any file was written uses no sequence number: the next save writes that number.
//
// Camera texts never steer a path: placeholder values have '/', '\\', ':' and control
// characters replaced by '_', and a value of dots only becomes "_".
//
// One object per process, made on first use and deleted at exit.
#pragma once

#include "DepthDataSet.h"
#include "FileSaveInfo.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class Camera;
class QAction;
class QMainWindow;
class SaveDialog;

class DataSerializer : public QObject {
    Q_OBJECT

public:
    // The serializer of the process; its dialog is made over the main window known to the
    // presentation layer when the dialog is made, and made again over a later main window
    // once the one it belonged to is gone.
    static DataSerializer* instance();

    // Without a main window, the dialog goes over the presentation layer's one.
    explicit DataSerializer(QMainWindow* mainWindow);
    ~DataSerializer() override;

    // Made on its first call, disabled and without text; the same object afterwards.
    QAction* saveAction();

    // The placeholder values of the camera ("ModelName", "SerialNumber"), made safe.
    QMap<QString, QString> fileNameFields() const;
    // Fills the placeholders of the request's folder and of the file names of its requested
    // kinds (a requested kind without a name gets an empty one); nothing without a camera.
    void collectFileNameFields(FileSaveInfo& info) const;
    // `text` with every {Field} (any case) of `fields` replaced by its value; braces that
    // name no field stay.
    static QString expandFileNameBase(const QString& text, const QMap<QString, QString>& fields);

signals:
    void pointCloudAvailable();

public slots:
    void setCamera(Camera* camera);
    void removeCamera();
    // Shows the save dialog; nothing without a camera.
    void save();
    // Lets the latest frame go; called once no frame can arrive any more.
    void shutDown();
    void sequenceSaveStart();
    void sequenceSaveStop();

private slots:
    // On the camera's grab thread.
    void setDepthDataSet(DepthDataSetPtr frame);
    void updateActions();
    void save(FileSaveInfo info);

private:
    enum class Outcome {
        Refused,  // before any file was written: the dialog keeps its sequence number
        Failed,
        Written,
    };
    // The request's steps after the wait cursor is up.
    Outcome execute(FileSaveInfo info);
    DepthDataSetPtr latestFrame();
    void stopSequence();

    // Cleared when the window is deleted: the one serializer of the process may outlive it.
    QPointer<QMainWindow> mainWindow;
    QPointer<SaveDialog> dialog;
    QAction* action = nullptr;
    QMutex frameMutex;
    DepthDataSetPtr frame;  // guarded by frameMutex
    // Cleared when the camera is deleted, as the one serializer of the process outlives it.
    QPointer<Camera> camera;
    // Read on the grab thread.
    std::atomic<bool> busy{false};
    std::atomic<bool> sequenceActive{false};
};
