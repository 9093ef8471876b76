#include "BaselineView.h"

#include <QHBoxLayout>

void BaselineView::fillWith(QWidget* surface)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
    setLayout(layout);
}
