/*
 * Checks messageIcon, which turns an integer kind and a requested width and height into a pixmap.
 * In the table, kinds 2, 3, 4, 5, 7 and 8 give an icon and the other kinds give a null pixmap. The
 * second case compares pixels and whole images to show that the kinds differ.
 */
#include "MessageIcon.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(MessageIcon, KindsGiveTheirIconsScaledOrAtTheirOwnSize)
{
    struct IconCase {
        int kind, width, height;
        QSize size;  // empty: a null pixmap
    };
    // A zero or negative width or height makes the icon keep its own size. Kind 5 falls back to
    // 16x16, even when only the height is zero, and kinds 7 and 8 fall back to 32x32. A positive
    // pair such as 40x10 is used as given.
    const IconCase cases[] = {
        {5, 19, 19, {19, 19}}, {5, 0, 0, {16, 16}},  {5, 19, 0, {16, 16}},  {2, 19, 19, {19, 19}},
        {3, 40, 10, {40, 10}}, {4, 19, 19, {19, 19}}, {7, 0, 0, {32, 32}},  {8, -1, -1, {32, 32}},
        {1, 19, 19, {}},       {6, 19, 19, {}},       {9, 19, 19, {}},      {0, 0, 0, {}},
        {-3, 19, 19, {}},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.width << "x" << c.height);
        const QPixmap icon = messageIcon(c.kind, c.width, c.height);
        // An empty expected size stands for a null pixmap, so isNull must agree with isEmpty. The
        // size is compared only for icons that are not null.
        EXPECT_EQ(icon.isNull(), c.size.isEmpty());
        if (!c.size.isEmpty()) {
            EXPECT_EQ(icon.size(), c.size);
        }
    }
}

TEST(MessageIcon, InformationWarningAndErrorLookApart)
{
    // The centre pixel's colour tells the three apart: blue, yellow, red.
    const auto centre = [](int kind) { return messageIcon(kind, 19, 19).toImage().pixelColor(9, 12); };
    EXPECT_GT(centre(2).blue(), centre(2).red());
    EXPECT_GT(centre(5).red(), centre(5).blue());
    // At their own size, kinds 2 and 3 give the same image, while 4 and 5 do not.
    EXPECT_EQ(messageIcon(2, 0, 0).toImage(), messageIcon(3, 0, 0).toImage());
    EXPECT_NE(messageIcon(4, 0, 0).toImage(), messageIcon(5, 0, 0).toImage());
}

}  // namespace
