/*
 * Swaps the dock's content between a hint label and a FeatureTreeWidget built per camera.
 * setCamera builds the tree, fills it with the camera's three node maps and forwards its
 * current-node signal. removeCamera withdraws that signal, announces a null node, stores the
 * tree's user level and polling, and deletes the tree. The remaining slots pass on to the tree and
 * do nothing without one.
 */
#include "FeatureTreeDock.h"

#include "Camera.h"
#include "CameraNodeMaps.h"
#include "FeatureTreeView.h"
#include "FeatureTreeWidget.h"
#include "LogSourceNames.h"
#include "NodeDebug.h"
#include "OperationErrors.h"

#include <QLabel>
#include <QSettings>

namespace {

// Settings keys read when a tree is built and written by saveSettings; kExpert is also the user
// level used when none is stored.
const QString pollingKey = QStringLiteral("FeaturePolling");
const QString userLevelKey = QStringLiteral("UserLevel");
constexpr int kExpert = 1;

}  // namespace

FeatureTreeDock::FeatureTreeDock(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), hintLabel(new QLabel(tr("<i>Open a camera to display its features.</i>"), this))
{
    hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hintLabel->setWordWrap(true);
    hintLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    hintLabel->setFrameShape(QFrame::NoFrame);
    hintLabel->setMargin(8);
    setWidget(hintLabel);
    hintLabel->show();
}

FeatureTreeDock::~FeatureTreeDock()
{
    // Keeps the choices of a tree still shown when the dock goes.
    saveSettings();
}

QSize FeatureTreeDock::sizeHint() const
{
    return {350, 10000};
}

FeatureTreeWidget* FeatureTreeDock::createFeatureTreeWidget(Camera* forCamera)
{
    if (forCamera == nullptr) {
        return nullptr;
    }
    auto* tree = new FeatureTreeWidget(QStringLiteral("Favorites"), nullptr, kExpert, isNodeDebugEnabled(), nullptr,
                                       nullptr);
    tree->setAttribute(Qt::WA_DeleteOnClose);
    QSettings settings;
    // Polling defaults to on when the settings hold no value.
    tree->setPolling(settings.value(pollingKey, true).toBool());
    tree->setViewAllFavorites(true);
    tree->setMonitorMode(false);
    tree->setVisibility(settings.value(userLevelKey, kExpert).toInt());
    return tree;
}

void FeatureTreeDock::setCamera(Camera* newCamera)
{
    removeCamera();
    if (newCamera == nullptr) {
        return;
    }
    camera = newCamera;
    static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
    // Whatever was built before a failure stays: a later removeCamera cleans it up.
    runReportingExceptions(sources.camera, QStringLiteral("setCamera"), tr("Adding Node Map of Camera failed."), [&] {
        treeWidget = createFeatureTreeWidget(camera);
        setWidget(treeWidget);
        // When the node maps cannot be added, the tree stays shown, but without the forwarded
        // signals and with the old title.
        if (!addCameraNodeMaps(*treeWidget, camera->getDeviceNodeMap(), camera->getDeviceModuleNodeMap(),
                               camera->getDataStreamNodeMap())) {
            return;
        }
        connect(treeWidget, SIGNAL(onCurrentChanged(GenApi::INode*)), this,
                SIGNAL(currentNodeChanged(GenApi::INode*)));
        // The tree's own toggles feed back into it, so its polling and favorites view follow the
        // user's choice.
        connect(treeWidget, SIGNAL(pollingStateChanged(bool)), treeWidget, SLOT(setPolling(bool)));
        connect(treeWidget, SIGNAL(viewAllFavoritesStateChanged(bool)), treeWidget, SLOT(setViewAllFavorites(bool)));
        hintLabel->hide();
        setWindowTitle(tr("Features [%1]").arg(camera->getDisplayName()));
    });
}

void FeatureTreeDock::removeCamera()
{
    // Needs both: without a tree there is nothing to take down or save.
    if (camera == nullptr || treeWidget == nullptr) {
        return;
    }
    // Disconnected before the null node is announced, so listeners see the selection end and no
    // later node of the dying tree.
    disconnect(treeWidget, SIGNAL(onCurrentChanged(GenApi::INode*)), this, SIGNAL(currentNodeChanged(GenApi::INode*)));
    emit currentNodeChanged(nullptr);
    // Reads from the tree, so it must run before the tree is deleted.
    saveSettings();
    // The dock lets go of its content before the widget goes, so it never shows a dead one.
    FeatureTreeWidget* old = treeWidget;
    treeWidget = nullptr;
    camera = nullptr;
    setWidget(hintLabel);
    delete old;
    setWindowTitle(tr("Features"));
    hintLabel->show();
}

void FeatureTreeDock::saveSettings()
{
    if (treeWidget == nullptr) {
        return;
    }
    QSettings settings;
    settings.setValue(userLevelKey, treeWidget->featureTreeView()->userLevel());
    settings.setValue(pollingKey, treeWidget->isPolling());
}

void FeatureTreeDock::addNodemap(GenApi::INodeMap* nodeMap, QString displayName, QString roleName)
{
    if (treeWidget != nullptr) {
        treeWidget->addNodeMap(nodeMap, displayName, roleName, true);
    }
}

void FeatureTreeDock::copyToClipboard()
{
    if (treeWidget != nullptr) {
        treeWidget->copyToClipboard();
    }
}

bool FeatureTreeDock::Refresh()
{
    if (treeWidget == nullptr) {
        return false;
    }
    treeWidget->refresh();
    // True only when a tree was there to refresh.
    return true;
}

void FeatureTreeDock::enableNodeCallbacks()
{
    if (treeWidget != nullptr) {
        treeWidget->setNodeCallbacksEnabled(true);
    }
}

void FeatureTreeDock::disableNodeCallbacks()
{
    if (treeWidget != nullptr) {
        treeWidget->setNodeCallbacksEnabled(false);
    }
}

void FeatureTreeDock::nodeMapRefresh()
{
    if (treeWidget != nullptr) {
        treeWidget->refresh();
    }
}
