#include "FeatureTreeDock.h"

#include <QLabel>

// Placeholder: the hint only, until the feature tree widget is in.
FeatureTreeDock::FeatureTreeDock(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), hintLabel(new QLabel(tr("<i>Open a camera to display its features.</i>"), this)) {
    setWidget(hintLabel);
}

FeatureTreeDock::~FeatureTreeDock() = default;

QSize FeatureTreeDock::sizeHint() const { return {350, 10000}; }

void FeatureTreeDock::setCamera(Camera*) {}
void FeatureTreeDock::removeCamera() {}
void FeatureTreeDock::addNodemap(GenApi::INodeMap*, QString, QString) {}
void FeatureTreeDock::copyToClipboard() {}
bool FeatureTreeDock::Refresh() { return false; }
void FeatureTreeDock::enableNodeCallbacks() {}
void FeatureTreeDock::disableNodeCallbacks() {}
void FeatureTreeDock::nodeMapRefresh() {}
FeatureTreeWidget* FeatureTreeDock::createFeatureTreeWidget(Camera*) { return nullptr; }
void FeatureTreeDock::saveSettings() {}
