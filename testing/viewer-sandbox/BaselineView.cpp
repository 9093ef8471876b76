/*
 * Gives each baseline view its log source and a margin-less layout around its one surface.
 */
#include "BaselineView.h"

#include <QHBoxLayout>

#include <utility>

BaselineView::BaselineView(QWidget* parent, QString logSource) : ViewBase(parent), source(std::move(logSource)) {}

BaselineView::~BaselineView()
{
    stopUpdates();
}

void BaselineView::fillWith(QWidget* surface)
{
    auto* layout = new QHBoxLayout;
    // Without margins, the surface covers the view's whole area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
    setLayout(layout);
}
