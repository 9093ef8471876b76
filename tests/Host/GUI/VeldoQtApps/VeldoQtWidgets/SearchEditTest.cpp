// The search field: its two icons follow the text however it was set, and the hint is drawn
// only into its rectangle, in the application's line-edit font.
#include "SearchEdit.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kHint = QStringLiteral("Search (Ctrl+F)");

QImage picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The bounding box of the pixels in which two pictures of one size differ.
QRect differences(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

struct IconState {
    bool lensVisible;
    bool clearVisible;
};

IconState iconsOf(const SearchEdit& edit)
{
    return {edit.searchAction()->isVisible(), edit.clearAction()->isVisible()};
}

bool operator==(const IconState& a, const IconState& b)
{
    return a.lensVisible == b.lensVisible && a.clearVisible == b.clearVisible;
}

void PrintTo(const IconState& state, std::ostream* out)
{
    *out << "lens " << state.lensVisible << ", clear " << state.clearVisible;
}

constexpr IconState kEmpty{true, false};
constexpr IconState kHoldsText{false, true};

TEST(SearchEdit, IconsFollowTheTextTypedClearedOrSetInCode)
{
    SearchEdit edit;
    edit.show();
    EXPECT_EQ(iconsOf(edit), kEmpty);
    EXPECT_FALSE(edit.searchAction()->isEnabled()) << "the lens is decoration";
    EXPECT_FALSE(edit.searchAction()->icon().isNull());
    EXPECT_FALSE(edit.clearAction()->icon().isNull());

    QTest::keyClick(&edit, Qt::Key_G);
    EXPECT_EQ(iconsOf(edit), kHoldsText);
    edit.clearAction()->trigger();
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(iconsOf(edit), kEmpty);

    edit.setText(QStringLiteral("Gain"));
    EXPECT_EQ(iconsOf(edit), kHoldsText);
    edit.setText(QString());
    EXPECT_EQ(iconsOf(edit), kEmpty);
}

TEST(SearchEdit, HintIsDrawnOnlyInsideItsRectangleAndOnlyWhileEmpty)
{
    SearchEdit edit;
    edit.resize(320, 40);  // not shown: no focus, so no blinking cursor in the pictures
    const QImage bare = picture(edit);

    edit.setHintText(kHint);
    const QImage hinted = picture(edit);
    const QRect drawn = differences(bare, hinted);
    ASSERT_FALSE(drawn.isEmpty()) << "no hint drawn";
    EXPECT_TRUE(edit.hintRectangle().contains(drawn)) << "hint pixels reach outside the hint rectangle";

    edit.setText(QStringLiteral("x"));
    const QImage typedWithHint = picture(edit);
    edit.setHintText(QString());
    EXPECT_EQ(picture(edit), typedWithHint) << "a field with text shows no hint";
    edit.clear();
    EXPECT_EQ(picture(edit), bare) << "an empty hint draws nothing";
}

TEST(SearchEdit, SizeHintIsTheHintTextsSize)
{
    SearchEdit edit;
    EXPECT_EQ(edit.sizeHint(), QSize(0, 0));
    edit.setHintText(kHint);
    EXPECT_EQ(edit.sizeHint(), QFontMetrics(edit.font()).boundingRect(kHint).size());
    EXPECT_GT(edit.sizeHint().width(), 0);
}

TEST(SearchEdit, HintTakesTheApplicationsLineEditFont)
{
    QFont large = QApplication::font();
    large.setPixelSize(24);
    QApplication::setFont(large, "QLineEdit");
    SearchEdit edit;
    QFont small = edit.font();
    small.setPixelSize(8);
    edit.setFont(small);
    edit.resize(600, 60);
    const QImage bare = picture(edit);
    const QString hint = QStringLiteral("WWWW");
    edit.setHintText(hint);
    const QRect drawn = differences(bare, picture(edit));
    ASSERT_FALSE(drawn.isEmpty());
    // The ink of four W is about as wide as the large font writes them, far wider than the
    // widget's own font would.
    EXPECT_GT(drawn.width(), QFontMetrics(large).horizontalAdvance(hint) * 3 / 4);
    EXPECT_GT(drawn.width(), 2 * QFontMetrics(small).horizontalAdvance(hint));
}

TEST(SearchEdit, FontSetOnTheFieldHolds)
{
    SearchEdit edit;
    QFont font = edit.font();
    font.setPixelSize(17);
    edit.setFont(font);  // the change event sets it once more, and stops there
    EXPECT_EQ(edit.font().pixelSize(), 17);
    EXPECT_TRUE(edit.testAttribute(Qt::WA_SetFont));
}

// The field as the feature tree shows it, empty with its hint and holding a search;
// saved as a picture when NIVRA_ARTIFACT_DIR names a folder.
TEST(SearchEdit, Screenshot)
{
    QApplication::setStyle(QStyleFactory::create("fusion"));
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* empty = new SearchEdit(&window);
    empty->setHintText(kHint);
    auto* searching = new SearchEdit(&window);
    searching->setHintText(kHint);
    searching->setText(QStringLiteral("Exposure"));
    layout->addWidget(empty);
    layout->addWidget(searching);
    window.resize(320, 80);
    window.show();
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    ASSERT_FALSE(shot.isNull());
    const QByteArray folder = qgetenv("NIVRA_ARTIFACT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath("SearchEdit.png")));
    }
}

}  // namespace
