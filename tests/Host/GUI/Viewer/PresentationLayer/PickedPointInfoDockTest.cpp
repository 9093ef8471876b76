// The "Pixel Information" dock: names, values with their units, ignored and cleared picks.
#include "PickedPointInfoDock.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>

namespace {

// Collects the text of one column, top row first; it calls text() on every item, so the test
// relies on the dock creating an item in each cell, empty ones included.
QStringList column(const PickedPointInfoDock& dock, int index)
{
    QStringList texts;
    for (int row = 0; row < dock.table()->rowCount(); ++row) {
        texts << dock.table()->item(row, index)->text();
    }
    return texts;
}

// The dock's row order: column 0 must list these names in exactly this order.
const QStringList kNames = {"Horizontal Pixel Position", "Vertical Pixel Position", "X Coordinate",
                            "Y Coordinate",              "Z Coordinate",            "Intensity",
                            "Confidence",                "Distance",                "Mean Distance"};

// One empty string per row, which is the value column before any pick and again after a clear.
const QStringList kEmpty = {"", "", "", "", "", "", "", "", ""};

TEST(PickedPointInfoDock, ShowsThePickRowByRowAndEmptiesOnClear)
{
    PickedPointInfoDock dock("Pixel Information");
    EXPECT_EQ(dock.windowTitle(), "Pixel Information");
    ASSERT_EQ(dock.table()->rowCount(), 9);
    ASSERT_EQ(dock.table()->columnCount(), 2);
    EXPECT_TRUE(dock.table()->horizontalHeader()->isHidden());
    EXPECT_TRUE(dock.table()->verticalHeader()->isHidden());
    EXPECT_EQ(dock.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dock.table()->columnWidth(0), 180);
    EXPECT_EQ(dock.table()->rowHeight(8), 20);
    EXPECT_EQ(dock.sizeHint().height(), 100);
    EXPECT_EQ(column(dock, 0), kNames);
    EXPECT_EQ(column(dock, 1), kEmpty);
    EXPECT_EQ(dock.table()->item(0, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Values are cut towards zero rather than rounded (-150.7 shows as "-150", 1700.99 as "1700").
    // Pixel positions get "px", coordinates and both distances get "mm", and intensity and
    // confidence get "DN".
    dock.setPickedPointInfo(PickedPointInfo(12, 7, osg::Vec3f(-150.7f, 20.2f, 1873.9f), 900, 4000, 1885.3f, 1700.99f));
    const QStringList shown = {"12 px",  "7 px",   "-150 mm", "20 mm",  "1873 mm",
                               "900 DN", "4000 DN", "1885 mm", "1700 mm"};
    EXPECT_EQ(column(dock, 1), shown);

    // A pick with either pixel position set to NoPixel, or a default-built one, is ignored, so the
    // rows keep showing the last valid pick.
    dock.setPickedPointInfo(PickedPointInfo(PickedPointInfo::NoPixel, 7, osg::Vec3f(), 1, 1, 1.0f, 1.0f));
    dock.setPickedPointInfo(PickedPointInfo(3, PickedPointInfo::NoPixel, osg::Vec3f(), 1, 1, 1.0f, 1.0f));
    dock.setPickedPointInfo(PickedPointInfo());
    EXPECT_EQ(column(dock, 1), shown);

    dock.clearPickedPoint();
    EXPECT_EQ(column(dock, 1), kEmpty);
    EXPECT_EQ(column(dock, 0), kNames);
}

TEST(PickedPointInfoDock, ValuesBeyondIntAreWrittenWhole)
{
    PickedPointInfoDock dock;
    // The -0.9 is cut to "0" with no minus sign, and 3e9 lies beyond int's range yet must show all
    // its digits. 65535 checks the top of the intensity range.
    dock.setPickedPointInfo(PickedPointInfo(0, 0, osg::Vec3f(-0.9f, 3e9f, 0.0f), 65535, 0, 0.0f, 0.0f));
    EXPECT_EQ(dock.table()->item(PickedPointInfoDock::XCoordinate, 1)->text(), "0 mm");
    EXPECT_EQ(dock.table()->item(PickedPointInfoDock::YCoordinate, 1)->text(), "3000000000 mm");
    EXPECT_EQ(dock.table()->item(PickedPointInfoDock::Intensity, 1)->text(), "65535 DN");
}

}  // namespace
