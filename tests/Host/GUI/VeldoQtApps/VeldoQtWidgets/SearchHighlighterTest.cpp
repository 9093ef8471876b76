#include "SearchHighlighter.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace {

const QString opening = QStringLiteral("<span style='background-color: #ffff50; font-weight:bold'>");
const QString closing = QStringLiteral("</span>");

class SearchHighlighterTest : public testing::Test {
protected:
    void SetUp() override { settingsfile::useViewerIdentity(); }
};

QString storedColor()
{
    return settingsfile::values().value(QStringLiteral("FeatureTree/HighlightColor"));
}

TEST_F(SearchHighlighterTest, TheDefaultColourIsWrittenOnFirstUse)
{
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.color(), QColor(0xff, 0xff, 0x50));
    EXPECT_EQ(storedColor(), QStringLiteral("#ffff50"));
}

TEST_F(SearchHighlighterTest, AColourNameIsRewrittenInHexadecimal)
{
    settingsfile::write(QStringLiteral("[FeatureTree]\nHighlightColor=red\n"));
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.color(), QColor(Qt::red));
    EXPECT_EQ(storedColor(), QStringLiteral("#ff0000"));
}

TEST_F(SearchHighlighterTest, TextThatNamesNoColourIsReplacedByTheDefault)
{
    settingsfile::write(QStringLiteral("[FeatureTree]\nHighlightColor=junk\n"));
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.color().name(), QStringLiteral("#ffff50"));
    EXPECT_EQ(storedColor(), QStringLiteral("#ffff50"));
}

TEST_F(SearchHighlighterTest, MatchesAreMarkedWithoutOverlapInTheirOwnCase)
{
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Exposure Time")), QStringLiteral("Exposure Time"));
    EXPECT_EQ(highlighter.textLength(), 0);

    highlighter.setText(QStringLiteral("tIME"));
    EXPECT_EQ(highlighter.textLength(), 4);
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Exposure Time")),
              QStringLiteral("Exposure ") + opening + QStringLiteral("Time") + closing);

    highlighter.setText(QStringLiteral("ee"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("EeeEx")),
              opening + QStringLiteral("Ee") + closing + opening + QStringLiteral("eE") + closing + QStringLiteral("x"));

    highlighter.setText(QStringLiteral("gain"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Width")), QStringLiteral("Width"));
}

TEST_F(SearchHighlighterTest, PlainTextIsEscapedAndOnlyItsOwnCharactersMatch)
{
    SearchHighlighter highlighter;
    highlighter.setText(QStringLiteral("amp"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("A&B")), QStringLiteral("A&amp;B"));

    highlighter.setText(QStringLiteral("<b"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("a<b>c")),
              QStringLiteral("a") + opening + QStringLiteral("&lt;b") + closing + QStringLiteral("&gt;c"));

    highlighter.setText(QString());
    EXPECT_EQ(highlighter.highlight(QStringLiteral("<img src=x>")), QStringLiteral("&lt;img src=x&gt;"));
}

TEST_F(SearchHighlighterTest, RenderedOutputReadsAsTheInput)
{
    const QString texts[] = {
        QStringLiteral("Gain <dB> & \"raw\" 'value'"),
        QStringLiteral("<b>bold</b> b"),
        QStringLiteral("a&amp;b &lt; c"),
        QStringLiteral("<span style='x'>span</span>"),
    };
    for (const QString& search : {QStringLiteral("b"), QStringLiteral("<"), QStringLiteral("&"), QStringLiteral("'"),
                                  QStringLiteral("amp"), QString()}) {
        SearchHighlighter highlighter;
        highlighter.setText(search);
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString() + " searched for " + search.toStdString());
            QTextDocument document;
            document.setHtml(highlighter.highlight(text));
            EXPECT_EQ(document.toPlainText(), text);
        }
    }
}

}  // namespace
