/*
 * Tests saveWidgetGeometry and restoreWidgetGeometry against a settings store that is cleared
 * before each case, both through a QSettings object and by a wide-string group name. The stored
 * keys are pos and size, or pos_r for a position relative to a reference widget. Restoring gives
 * true only when a position was stored and lands on a screen. When a stored position is
 * off-screen, the stored size is still applied.
 */
#include "WidgetGeometry.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

class WidgetGeometryTest : public testing::Test {
protected:
    // Every case starts without stored settings, also when the cases run in one process.
    void SetUp() override
    {
        settingsfile::useViewerIdentity();
        QSettings().clear();
    }

    // Stores a position and size, then restores them into a fresh 100 x 50 window at (1, 2).
    bool restoreStored(const QPoint& position, const QSize& size)
    {
        QSettings settings;
        settings.setValue("pos", position);
        settings.setValue("size", size);
        window.resize(100, 50);
        window.move(1, 2);
        return restoreWidgetGeometry(&settings, &window);
    }

    QWidget window;
};

TEST_F(WidgetGeometryTest, SavedGeometryIsStoredAndRestored)
{
    window.move(30, 40);
    window.resize(300, 200);
    // Saving by name puts the keys into a group of that name, hence Window/pos and Window/size.
    ASSERT_TRUE(saveWidgetGeometry(L"Window", &window));

    const auto values = settingsfile::values();
    EXPECT_EQ(values.value("Window/pos"), QStringLiteral("@Point(30 40)"));
    EXPECT_EQ(values.value("Window/size"), QStringLiteral("@Size(300 200)"));

    QWidget restored;
    ASSERT_TRUE(restoreWidgetGeometry(L"Window", &restored));
    EXPECT_EQ(restored.pos(), QPoint(30, 40));
    EXPECT_EQ(restored.size(), QSize(300, 200));
}

TEST_F(WidgetGeometryTest, APositionOffEveryScreenResizesWithoutMoving)
{
    // A refused position gives false, and the window stays at (1, 2), but the stored size is still
    // applied.
    EXPECT_FALSE(restoreStored(QPoint(-5000, -5000), QSize(300, 200)));
    EXPECT_EQ(window.pos(), QPoint(1, 2));
    EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST_F(WidgetGeometryTest, TheWindowMustShowMoreThanItsFrame)
{
    // The window counts without 8 pixels left, right and below and 16 above.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 200);
    struct Case {
        QPoint position;
        bool shown;
    };
    // For the 300 x 200 window at x = left - 291, the counted part runs from x + 8 to x + 291,
    // which reaches the screen's left column, so it shows; one pixel further it misses. Vertically
    // the part runs from y + 16 to y + 191, so y = top - 191 just touches. A 16 x 24 window keeps
    // no counted part at all.
    const Case cases[] = {
        {QPoint(screen.left() - 291, 100), true},
        {QPoint(screen.left() - 292, 100), false},
        {QPoint(screen.right() - 8, 100), true},
        {QPoint(screen.right() - 7, 100), false},
        {QPoint(100, screen.top() - 191), true},
        {QPoint(100, screen.top() - 192), false},
        {QPoint(100, screen.bottom() - 16), true},
        {QPoint(100, screen.bottom() - 15), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        EXPECT_EQ(restoreStored(c.position, size), c.shown);
        EXPECT_EQ(window.pos(), c.shown ? c.position : QPoint(1, 2));
        EXPECT_EQ(window.size(), size);
    }
    // Too small to show anything beyond the frame.
    EXPECT_FALSE(restoreStored(QPoint(100, 100), QSize(16, 24)));
}

TEST_F(WidgetGeometryTest, PositionsRelativeToAReferenceWidget)
{
    QWidget reference;
    reference.move(200, 100);
    window.move(250, 180);
    window.resize(120, 80);
    {
        QSettings settings;
        ASSERT_TRUE(saveWidgetGeometry(&settings, &window, &reference));
    }
    // pos_r is the window's offset from the reference: (250, 180) - (200, 100) = (50, 80). No
    // absolute pos is written.
    EXPECT_EQ(settingsfile::values().value("pos_r"), QStringLiteral("@Point(50 80)"));
    EXPECT_FALSE(settingsfile::values().contains("pos"));

    reference.move(10, 20);
    QWidget restored;
    QSettings settings;
    ASSERT_TRUE(restoreWidgetGeometry(&settings, &restored, &reference));
    // The offset is added to the reference's new place: (10, 20) + (50, 80) = (60, 100).
    EXPECT_EQ(restored.pos(), QPoint(60, 100));
    EXPECT_EQ(restored.size(), QSize(120, 80));
    // Without a reference the absolute position is asked for, and there is none.
    EXPECT_FALSE(restoreWidgetGeometry(&settings, &restored));
}

// A stored size alone is not restored: without a position, neither call changes the window.
TEST_F(WidgetGeometryTest, NothingChangesWithoutAStoredPosition)
{
    QSettings settings;
    settings.setValue("size", QSize(640, 480));
    window.move(5, 6);
    window.resize(100, 50);
    QWidget reference;
    EXPECT_FALSE(restoreWidgetGeometry(&settings, &window));
    EXPECT_FALSE(restoreWidgetGeometry(&settings, &window, &reference));
    EXPECT_EQ(window.pos(), QPoint(5, 6));
    EXPECT_EQ(window.size(), QSize(100, 50));
}

TEST_F(WidgetGeometryTest, MissingArgumentsGiveFalse)
{
    QSettings settings;
    // The casts pick the QSettings overload of each call.
    EXPECT_FALSE(saveWidgetGeometry(static_cast<QSettings*>(nullptr), &window));
    EXPECT_FALSE(saveWidgetGeometry(&settings, nullptr));
    EXPECT_FALSE(restoreWidgetGeometry(static_cast<QSettings*>(nullptr), &window));
    EXPECT_FALSE(restoreWidgetGeometry(&settings, nullptr));
    EXPECT_FALSE(saveWidgetGeometry(static_cast<const wchar_t*>(nullptr), &window));
    EXPECT_FALSE(saveWidgetGeometry(L"", &window));
    EXPECT_FALSE(saveWidgetGeometry(L"Window", nullptr));
    EXPECT_FALSE(restoreWidgetGeometry(L"", &window));
    EXPECT_FALSE(restoreWidgetGeometry(L"Window", nullptr));
    // After a sync no key exists under Window, so none of the refused saves wrote anything.
    settings.sync();
    EXPECT_TRUE(settingsfile::keysOf("Window").isEmpty());
}

}  // namespace
