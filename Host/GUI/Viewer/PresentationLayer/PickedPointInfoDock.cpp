/*
 * Shows one picked pixel in a read-only two-column table, with names in column 0 and right-aligned
 * values in column 1. The constructor creates every item. setValue depends on those items existing
 * and only replaces their text. setPickedPointInfo writes all rows with units, and
 * clearPickedPoint blanks them.
 */
#include "PickedPointInfoDock.h"

#include <QHeaderView>
#include <QTableWidget>

#include <cmath>
#include <limits>

namespace {

// Truncated toward zero, in base 10 without grouping. A value beyond int (or not a number)
// is written whole rather than converted out of range.
QString truncated(float value)
{
    // The bounds are strict because float(INT_MAX) rounds up to 2^31, which int cannot hold. For
    // example, 1234.9f gives "1234" and -0.7f gives "0".
    if (std::isfinite(value) && value > static_cast<float>(std::numeric_limits<int>::min()) &&
        value < static_cast<float>(std::numeric_limits<int>::max())) {
        return QString::number(static_cast<int>(value));
    }
    // Values outside int's range go through double. For example, 3e9f gives "3000000000".
    return QString::number(static_cast<double>(std::trunc(value)), 'f', 0);
}

}  // namespace

PickedPointInfoDock::PickedPointInfoDock(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags)
{
    // One row per Row value, with RowCount as the count. The header labels are set, but both
    // headers are hidden.
    table_ = new QTableWidget(RowCount, 2, this);
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setColumnWidth(0, 180);
    // Rows of 20 pixels, also where the style's font would ask for more.
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(20);
    // The order of these names must follow the Row enum, because row i shows names[i].
    const QString names[RowCount] = {tr("Horizontal Pixel Position"),
                                     tr("Vertical Pixel Position"),
                                     tr("X Coordinate"),
                                     tr("Y Coordinate"),
                                     tr("Z Coordinate"),
                                     tr("Intensity"),
                                     tr("Confidence"),
                                     tr("Distance"),
                                     tr("Mean Distance")};
    for (int row = 0; row < RowCount; ++row) {
        table_->setRowHeight(row, 20);
        table_->setItem(row, 0, new QTableWidgetItem(names[row]));
        auto* value = new QTableWidgetItem(QString());
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, 1, value);
    }
    setWidget(table_);
}

// The table is a child widget and goes with the dock.
PickedPointInfoDock::~PickedPointInfoDock() = default;

QSize PickedPointInfoDock::sizeHint() const
{
    // Keeps the width the layout computes but asks for a short dock 100 pixels high.
    return QSize(QWidget::sizeHint().width(), 100);
}

void PickedPointInfoDock::setValue(Row row, const QString& text)
{
    table_->item(row, 1)->setText(text);
}

void PickedPointInfoDock::setPickedPointInfo(PickedPointInfo info)
{
    // An info that names no pixel leaves the previous values on screen.
    if (info.getCol() == PickedPointInfo::NoPixel || info.getRow() == PickedPointInfo::NoPixel) {
        return;
    }
    const QString pixels = tr(" px");
    const QString millimetres = tr(" mm");
    const QString numbers = tr(" DN");
    const osg::Vec3f point = info.getPoint();
    // The column and row are printed as full unsigned integers; the coordinates and distances are
    // truncated to whole millimetres.
    setValue(HorizontalPosition, QString::number(info.getCol()) + pixels);
    setValue(VerticalPosition, QString::number(info.getRow()) + pixels);
    setValue(XCoordinate, truncated(point.x()) + millimetres);
    setValue(YCoordinate, truncated(point.y()) + millimetres);
    setValue(ZCoordinate, truncated(point.z()) + millimetres);
    setValue(Intensity, QString::number(info.getIntensity()) + numbers);
    setValue(Confidence, QString::number(info.getConfidence()) + numbers);
    setValue(Distance, truncated(info.getDistance()) + millimetres);
    setValue(MeanDistance, truncated(info.getMeanDistance()) + millimetres);
}

void PickedPointInfoDock::clearPickedPoint()
{
    for (int row = 0; row < RowCount; ++row) {
        // Each row's value goes blank while its name stays.
        setValue(static_cast<Row>(row), QString());
    }
}
