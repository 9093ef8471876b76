// A scroll area that leaves the mouse wheel to its parent: a wheel turned over a 2-D view
// zooms the view instead of scrolling it.
#pragma once

#include <QScrollArea>

class ScrollAreaNoMouseWheel : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
