// The "Camera Features" dock: a hint while no camera is open, else the feature tree over the
// camera's device, device-module and data-stream node maps. The tree's user level and polling
// choice are kept in the settings from one camera to the next. GUI thread only.
#pragma once

#include <QDockWidget>
#include <QString>

class Camera;
class FeatureTreeWidget;
class QLabel;

namespace GenApi {
class INode;
class INodeMap;
}  // namespace GenApi

class FeatureTreeDock : public QDockWidget {
    Q_OBJECT

public:
    explicit FeatureTreeDock(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~FeatureTreeDock() override;

    QSize sizeHint() const override;

signals:
    void currentNodeChanged(GenApi::INode* pCurrentNode);

public slots:
    void setCamera(Camera* camera);
    void removeCamera();
    void addNodemap(GenApi::INodeMap* nodeMap, QString displayName, QString roleName);
    void copyToClipboard();
    bool Refresh();
    void enableNodeCallbacks();
    void disableNodeCallbacks();
    void nodeMapRefresh();

private:
    FeatureTreeWidget* createFeatureTreeWidget(Camera* camera);
    void saveSettings();

    FeatureTreeWidget* treeWidget = nullptr;
    Camera* camera = nullptr;
    QLabel* hintLabel = nullptr;
};
