/*
 * Tests SearchHighlighter, which takes its mark colour from the FeatureTree group of the viewer's
 * settings. It wraps each case-insensitive, non-overlapping match of its search text in a styled
 * span and HTML-escapes everything else. The fixture removes the stored colour, so each case
 * starts from the default. The settingsfile helpers write raw file text and read back what was
 * stored. Later cases render the output with QTextDocument to check its colours, and to check that
 * the text shown equals the input.
 */
#include "SearchHighlighter.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// This is the exact span expected around a match with the default colour: bold black text on
// #ffff50.
const QString opening = QStringLiteral("<span style='background-color: #ffff50; color: #000000; font-weight:bold'>");
const QString closing = QStringLiteral("</span>");

class SearchHighlighterTest : public testing::Test {
protected:
    // Every case starts without a stored colour.
    void SetUp() override
    {
        // The viewer's identity is set so that QSettings() here and the highlighter address the
        // same settings.
        settingsfile::useViewerIdentity();
        QSettings().remove(QStringLiteral("FeatureTree"));
    }
};

QString storedColor()
{
    // The value is read from the settings file itself, so a case sees what the highlighter
    // actually wrote.
    return settingsfile::values().value(QStringLiteral("FeatureTree/HighlightColor"));
}

TEST_F(SearchHighlighterTest, TheDefaultColourIsWrittenOnFirstUse)
{
    SearchHighlighter highlighter;
    // With nothing stored, constructing the highlighter both uses the default and writes it as
    // #ffff50.
    EXPECT_EQ(highlighter.color(), QColor(0xff, 0xff, 0x50));
    EXPECT_EQ(storedColor(), QStringLiteral("#ffff50"));
}

TEST_F(SearchHighlighterTest, AColourNameIsRewrittenInHexadecimal)
{
    // A colour name that QColor understands is accepted and written back in #rrggbb form.
    settingsfile::write(QStringLiteral("[FeatureTree]\nHighlightColor=red\n"));
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.color(), QColor(Qt::red));
    EXPECT_EQ(storedColor(), QStringLiteral("#ff0000"));
}

TEST_F(SearchHighlighterTest, TextThatNamesNoColourIsReplacedByTheDefault)
{
    // Text that QColor cannot parse is replaced by the default, in the file as well as in memory.
    settingsfile::write(QStringLiteral("[FeatureTree]\nHighlightColor=junk\n"));
    SearchHighlighter highlighter;
    EXPECT_EQ(highlighter.color().name(), QStringLiteral("#ffff50"));
    EXPECT_EQ(storedColor(), QStringLiteral("#ffff50"));
}

TEST_F(SearchHighlighterTest, MatchesAreMarkedWithoutOverlapInTheirOwnCase)
{
    SearchHighlighter highlighter;
    // With no search text nothing is marked, and textLength is 0.
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Exposure Time")), QStringLiteral("Exposure Time"));
    EXPECT_EQ(highlighter.textLength(), 0);

    highlighter.setText(QStringLiteral("tIME"));
    EXPECT_EQ(highlighter.textLength(), 4);
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Exposure Time")),
              QStringLiteral("Exposure ") + opening + QStringLiteral("Time") + closing);

    // Matching resumes after each match. In EeeEx, the first match takes positions 0 and 1, the
    // next takes 2 and 3 (eE), and x is left. Each match keeps the input's own case.
    highlighter.setText(QStringLiteral("ee"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("EeeEx")),
              opening + QStringLiteral("Ee") + closing + opening + QStringLiteral("eE") + closing + QStringLiteral("x"));

    highlighter.setText(QStringLiteral("gain"));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("Width")), QStringLiteral("Width"));
}

// A match reads on its mark whatever the row's colour: the viewer's dark palette paints names
// white, which the default yellow mark would swallow.
TEST_F(SearchHighlighterTest, AMatchIsDarkOnALightMarkAndLightOnADarkOne)
{
    const struct {
        const char* stored;
        QRgb text;
    } cases[] = {{"#ffff50", qRgb(0, 0, 0)}, {"#00ffff", qRgb(0, 0, 0)}, {"#000080", qRgb(255, 255, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QSettings().setValue(QStringLiteral("FeatureTree/HighlightColor"), QLatin1String(c.stored));
        SearchHighlighter highlighter;
        highlighter.setText(QStringLiteral("Time"));
        QTextDocument document;
        document.setHtml(QStringLiteral("<span style='color:#ffffff'>%1</span>")
                             .arg(highlighter.highlight(QStringLiteral("Exposure Time"))));
        QTextCursor match(&document);
        // charFormat reports the character before the cursor. Position 10 therefore reads the T
        // inside the match, and position 1 reads the unmarked E, which is styled white.
        match.setPosition(QStringLiteral("Exposure T").size());
        EXPECT_EQ(match.charFormat().foreground().color().rgb(), c.text);
        EXPECT_EQ(match.charFormat().background().color(), highlighter.color());
        QTextCursor plain(&document);
        plain.setPosition(1);
        EXPECT_EQ(plain.charFormat().foreground().color().rgb(), qRgb(255, 255, 255));
    }
}

TEST_F(SearchHighlighterTest, PlainTextIsEscapedAndOnlyItsOwnCharactersMatch)
{
    SearchHighlighter highlighter;
    highlighter.setText(QStringLiteral("amp"));
    // The search runs on the plain text, not the escaped form, so amp finds nothing in A&B even
    // though the output contains &amp;.
    EXPECT_EQ(highlighter.highlight(QStringLiteral("A&B")), QStringLiteral("A&amp;B"));

    highlighter.setText(QStringLiteral("<b"));
    // A match that contains < is escaped inside its span, and the > after it is escaped as well.
    EXPECT_EQ(highlighter.highlight(QStringLiteral("a<b>c")),
              QStringLiteral("a") + opening + QStringLiteral("&lt;b") + closing + QStringLiteral("&gt;c"));

    highlighter.setText(QString());
    // With an empty search the whole text is still escaped, so markup in a name is shown as text
    // and not interpreted.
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
    // Every search, the empty one included, must render each text back to exactly the input,
    // whatever characters a match contains or splits.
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
