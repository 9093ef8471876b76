// The controller behind "Load Features" and "Save Features": it owns the two actions (enabled
// while a camera is open), asks for a feature file (".vfs") in a file dialog that remembers
// its folder and state (settings group "FeatureSerialization"), stops continuous acquisition
// around the file and restarts it afterwards, and has the camera write or apply the file.
// Its signals let the feature tree suspend its node callbacks while a file is applied and
// re-read the values afterwards:
//
//   load:  featureStreamLoadStarted, featureStreamLoadFinished, nodeMapRefreshRequest,
//          then acquisition restarts when it ran before
//   save:  featureStreamSaveStarted, acquisition restarts when it ran before,
//          featureStreamSaveFinished
//
// One object per process, made on first use and deleted at exit; GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Camera;
class QAction;
class QWidget;

class FeatureSerializer : public QObject {
    Q_OBJECT

public:
    // The first call makes the serializer and connects the camera controller's
    // cameraConnected and cameraDisconnected to updateActions (once, however often it is
    // called).
    static FeatureSerializer* instance();

    explicit FeatureSerializer(QWidget* dialogParent);

    // Each made on its first call, disabled and without text; the same object afterwards.
    QAction* saveAction();
    QAction* loadAction();

    // The name proposed for a camera's feature file: the model name (made safe for a file
    // name), "_" and the serial number unless the serial holds a '/', and ".vfs".
    static QString proposedFileName(const QString& modelName, const QString& serialNumber);

signals:
    void featureStreamLoadStarted();
    void featureStreamLoadFinished();
    void featureStreamSaveStarted();
    void featureStreamSaveFinished();
    void nodeMapRefreshRequest();

public slots:
    void setCamera(Camera* camera);
    void removeCamera();
    void shutDown();
    void saveFeatures();
    void saveFeatures(QString fileName);
    void loadFeatures();
    void loadFeatures(QString fileName);
    void updateActions();

private:
    void setActionsEnabled(bool enabled);

    QWidget* dialogParent;
    QAction* saveFeaturesAction = nullptr;
    QAction* loadFeaturesAction = nullptr;
    // Cleared when the camera is deleted: the one serializer of the process outlives every
    // camera, and whoever set one may not remove it before the controller deletes it.
    QPointer<Camera> camera;
};
