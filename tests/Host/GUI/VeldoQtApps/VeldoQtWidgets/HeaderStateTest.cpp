/*
 * Tests that a header's column layout round-trips through QSettings along with a version number,
 * and that a restore is refused when the stored version differs from the one asked for. The
 * fixture gives each case a three-column tree view whose column 0 is 70 pixels wide, so a
 * successful restore of a wide state shows up as 210. The last two cases check that the node debug
 * switch is read from the settings only once and is off when nothing is stored.
 */
#include "HeaderState.h"
#include "NodeDebug.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

class HeaderStateTest : public ::testing::Test {
protected:
    HeaderStateTest()
    {
        view.setModel(&model);
        // Starting at 70 means any restore of a wide state becomes visible as a width of 210.
        header()->resizeSection(0, 70);
    }
    QHeaderView* header() { return view.header(); }

    // A header state in which column 0 is 210 pixels wide.
    QByteArray wideState()
    {
        // A second view over the same model gives a state with the same column count without
        // touching the fixture's view.
        QTreeView other;
        other.setModel(&model);
        other.header()->resizeSection(0, 210);
        return other.header()->saveState();
    }

    QStandardItemModel model{0, 3};
    QTreeView view;
    QSettings settings;
};

TEST_F(HeaderStateTest, SavedStateComesBackAtItsVersion)
{
    settings.beginGroup("Window");
    header()->resizeSection(0, 210);
    // The version goes under "headerver" beside the state, inside the open "Window" group.
    ASSERT_TRUE(saveHeaderState(&settings, 4, header()));
    EXPECT_EQ(settings.value("headerver").toInt(), 4);
    header()->resizeSection(0, 70);

    // Version 5 does not match the stored 4, so nothing is applied and the width stays 70.
    EXPECT_FALSE(restoreHeaderState(&settings, 5, header()));
    EXPECT_EQ(header()->sectionSize(0), 70);
    EXPECT_TRUE(restoreHeaderState(&settings, 4, header()));
    EXPECT_EQ(header()->sectionSize(0), 210);
}

TEST_F(HeaderStateTest, StateWithoutVersionCountsAsVersionZero)
{
    // Only "header" is written; with no "headerver" the stored version is taken as 0.
    settings.setValue("header", wideState());
    EXPECT_FALSE(restoreHeaderState(&settings, 1, header()));
    EXPECT_EQ(header()->sectionSize(0), 70);
    EXPECT_TRUE(restoreHeaderState(&settings, 0, header()));
    EXPECT_EQ(header()->sectionSize(0), 210);
}

TEST_F(HeaderStateTest, NothingStoredOrNullArgumentsChangeNothing)
{
    EXPECT_FALSE(restoreHeaderState(&settings, 0, header()));
    // The cast selects the QSettings overload, since a group-name overload taking a wide string
    // exists as well.
    EXPECT_FALSE(restoreHeaderState(static_cast<QSettings*>(nullptr), 0, header()));
    EXPECT_FALSE(restoreHeaderState(&settings, 0, nullptr));
    EXPECT_FALSE(saveHeaderState(static_cast<QSettings*>(nullptr), 0, header()));
    EXPECT_FALSE(saveHeaderState(&settings, 0, nullptr));
    // None of the refused calls wrote anything.
    EXPECT_FALSE(settings.contains("header"));
    EXPECT_EQ(header()->sectionSize(0), 70);
}

TEST_F(HeaderStateTest, GroupVariantsWorkInTheNamedGroup)
{
    // A null or empty group name is refused.
    EXPECT_FALSE(saveHeaderState(static_cast<const wchar_t*>(nullptr), 1, header()));
    EXPECT_FALSE(saveHeaderState(L"", 1, header()));
    header()->resizeSection(0, 210);
    ASSERT_TRUE(saveHeaderState(L"Tree", 1, header()));
    // The group variant writes through a default QSettings, so the keys land under "Tree/".
    EXPECT_EQ(QSettings().value("Tree/headerver").toInt(), 1);
    header()->resizeSection(0, 70);
    EXPECT_TRUE(restoreHeaderState(L"Tree", 1, header()));
    EXPECT_EQ(header()->sectionSize(0), 210);
}

// Each case starts with settings of its own and the switch not yet read (ProcessStateReset.cpp).
TEST(NodeDebug, ReadOnceFromTheSettings)
{
    QSettings().setValue("EnableNodeDebug", true);
    EXPECT_TRUE(isNodeDebugEnabled());
    QSettings().setValue("EnableNodeDebug", false);
    // Still true: the first call fixed the value, and later changes to the setting are ignored.
    EXPECT_TRUE(isNodeDebugEnabled());
}

TEST(NodeDebug, OffByDefault)
{
    EXPECT_FALSE(isNodeDebugEnabled());
}

}  // namespace
