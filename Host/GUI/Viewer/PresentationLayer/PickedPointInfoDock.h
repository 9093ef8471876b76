// The "Pixel Information" dock: the picked pixel's position, 3-D point, intensity,
// confidence, distance and mean distance, one row each with its unit. It shows whatever pick
// the point-picking controller publishes and empties its values when the pick is cleared.
#pragma once

#include "PickedPointInfo.h"

#include <QDockWidget>

class QTableWidget;

class PickedPointInfoDock : public QDockWidget {
    Q_OBJECT

public:
    enum Row {
        HorizontalPosition,
        VerticalPosition,
        XCoordinate,
        YCoordinate,
        ZCoordinate,
        Intensity,
        Confidence,
        Distance,
        MeanDistance,
        RowCount
    };

    explicit PickedPointInfoDock(const QString& title = QString(), QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~PickedPointInfoDock() override;

    QSize sizeHint() const override;
    QTableWidget* table() const { return table_; }

public slots:
    // An info that names no pixel (column or row -1) changes nothing.
    void setPickedPointInfo(PickedPointInfo pickedPointInfo);
    void clearPickedPoint();

private:
    void setValue(Row row, const QString& text);

    QTableWidget* table_ = nullptr;
};
