/*
 * Tests how DocumentationHelper builds documentation links and opens them. A link is a query
 * carrying the version and a medium. It is written into a temporary "Tovadoc_" redirect page whose
 * script, refresh tag and anchor must all lead to the same link, and the desktop is given that
 * page's file URL. The first open asks whether to use the online documentation, and the answer
 * decides the base of later links. UrlRecorder keeps each opened URL with its file's content, and
 * ModalBoxCloser answers and records the boxes.
 */
#include "DocumentationHelper.h"
#include "RedirectPage.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"
#include "support/ModalBoxCloser.h"
#include "support/UrlRecorder.h"

#include <Version.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include <string>
#include <vector>

namespace {

const QString dialogTitle = QStringLiteral("Korvel Product Documentation");
const QString storedAnswerKey = QStringLiteral("DoNotShowAgain/DocumentationHelper");

// The query every offline link begins with; the medium defaults to the viewer's.
QString query(const char* medium = "veldoviewer")
{
    return QStringLiteral("?utm_campaign=veldo&utm_source=%1&utm_medium=%2")
        .arg(QString::fromLatin1(Veldo::GetVeldoVersionString()), QString::fromLatin1(medium));
}

// What a browser makes of the escapes in the page.
QString htmlUnescaped(QString text)
{
    // Five entity escapes are undone, with "&amp;" last so that "&amp;lt;" becomes "&lt;" and not
    // "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QString javaScriptUnescaped(const QString& text)
{
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && text.mid(i + 1, 1) == QLatin1String("u")) {
            result += QChar(text.mid(i + 2, 4).toUShort(nullptr, 16));
            i += 5;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The one capture of `pattern` in the page; empty when it does not occur exactly once.
QString onlyCapture(const QString& page, const QString& pattern)
{
    // Returning empty for two or more matches makes a page with a second assignment or anchor fail
    // the equality checks in linkInPage.
    QRegularExpressionMatchIterator matches = QRegularExpression(pattern).globalMatch(page);
    if (!matches.hasNext()) {
        return QString();
    }
    const QString captured = matches.next().captured(1);
    return matches.hasNext() ? QString() : captured;
}

// The link as the browser reads it from the page's script, refresh and anchor; the three
// must agree.
QString linkInPage(const QString& page)
{
    const QString inScript = javaScriptUnescaped(onlyCapture(page, QStringLiteral("window\\.location\\.href='([^']*)'")));
    const QString inRefresh = htmlUnescaped(onlyCapture(page, QStringLiteral("content='0; url=([^']*)'")));
    const QString inAnchor = htmlUnescaped(onlyCapture(page, QStringLiteral("<a href='([^']*)'>this link</a>")));
    EXPECT_EQ(inRefresh, inScript);
    EXPECT_EQ(inAnchor, inScript);
    return inScript;
}

class DocumentationHelperTest : public testing::Test {
protected:
    void SetUp() override { settingsfile::useViewerIdentity(); }

    // The user answered No with the box ticked in an earlier run: no question, offline links.
    static void storeAnswerNo() { settingsfile::write(QStringLiteral("[DoNotShowAgain]\nDocumentationHelper=65536\n")); }

    // The page the desktop was given by the single link opened so far.
    QString openedPage() const
    {
        // Any count other than one fails the test and yields an empty page, so callers need not
        // check the count themselves.
        if (recorder.opened().size() != 1) {
            ADD_FAILURE() << recorder.opened().size() << " links opened";
            return QString();
        }
        const UrlRecorder::Opened& opened = recorder.opened().front();
        // The opened URL must be a readable local file, the redirect page, rather than the
        // documentation link itself.
        EXPECT_TRUE(opened.url.isLocalFile()) << opened.url.toString().toStdString();
        EXPECT_TRUE(opened.fileWasReadable);
        return QString::fromUtf8(opened.fileContent);
    }

    UrlRecorder recorder;
};

TEST(DocumentationLinks, FormsOfTheLinkTableWithNamesPercentEncoded)
{
    const QString camera = QStringLiteral("Nivra<A&B'C");
    struct Case {
        QString camera, mapId, topic;
        QString link;
    };
    // Only three forms give a link: a topic alone, a camera alone, or a camera with a map id. A
    // topic alone becomes "#t=en/<topic>.htm" with spaces as %20. A camera with a map id adds
    // rhcsh=1 and rhmapid. Every other mix gives an empty string. Names are percent-encoded, so
    // "Nivra<A&B'C" becomes Nivra%3CA%26B%27C and the "#" of "Gain#1" becomes %23.
    const std::vector<Case> cases = {
        {"", "", "Features/Exposure Time", query() + "#t=en/Features/Exposure%20Time.htm"},
        {camera, "", "", query() + "&filter=Camera:Nivra%3CA%26B%27C"},
        {camera, "Gain#1", "", query() + "&rhcsh=1&filter=Camera:Nivra%3CA%26B%27C&rhmapid=Gain%231"},
        {"", "", "", ""},
        {"", "Gain", "", ""},
        {"", "Gain", "start", ""},
        {camera, "", "start", ""},
        {camera, "Gain", "start", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentationHelper::buildDocumentationUrl(c.camera, c.mapId, c.topic), c.link)
            << c.camera.toStdString() << " | " << c.mapId.toStdString() << " | " << c.topic.toStdString();
    }

    // The names come back whole from the query: none of their characters split it.
    const QString link = DocumentationHelper::buildDocumentationUrl(camera, QStringLiteral("Gain&x=1"), QString());
    // mid(1) drops the leading "?". The map id "Gain&x=1" decodes back whole, so its "&" did not
    // start an item x.
    const QUrlQuery items(link.mid(1));
    EXPECT_EQ(items.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded), QStringLiteral("Camera:") + camera);
    EXPECT_EQ(items.queryItemValue(QStringLiteral("rhmapid"), QUrl::FullyDecoded), QStringLiteral("Gain&x=1"));
    EXPECT_FALSE(items.hasQueryItem(QStringLiteral("x")));
}

TEST(DocumentationLinks, ToolOverviewsCarryTheirMediumAndUnknownToolsTheStartPage)
{
    // Tools 0 to 2 have their own media, while 3 and -1 both fall back to "unknown" and the same
    // page.
    const std::vector<std::pair<int, const char*>> media = {
        {0, "veldoviewer"}, {1, "addrtool"}, {2, "usbtool"}, {3, "unknown"}, {-1, "unknown"}};
    for (const auto& [tool, medium] : media) {
        const QString link = DocumentationHelper::buildToolDocumentationUrl(tool);
        EXPECT_TRUE(link.startsWith(query(medium) + QStringLiteral("#t=en/"))) << tool << ": " << link.toStdString();
        EXPECT_TRUE(link.endsWith(QStringLiteral(".htm"))) << link.toStdString();
    }
    EXPECT_EQ(DocumentationHelper::buildToolDocumentationUrl(-1), DocumentationHelper::buildToolDocumentationUrl(3));
    EXPECT_NE(DocumentationHelper::buildToolDocumentationUrl(0), DocumentationHelper::buildToolDocumentationUrl(1));
}

TEST(DocumentationLinks, EscapingForAttributesAndScriptStrings)
{
    EXPECT_EQ(htmlAttributeEscaped(QStringLiteral("a'b\"c<d>&e")), QStringLiteral("a&#39;b&quot;c&lt;d&gt;&amp;e"));
    EXPECT_EQ(javaScriptStringEscaped(QString::fromUtf8("it's </script>\\\n\"\xc3\xa9")),
              QStringLiteral("it\\u0027s \\u003c/script\\u003e\\u005c\\u000a\\u0022\\u00e9"));
    EXPECT_EQ(javaScriptStringEscaped(QStringLiteral("?a=1&b=%2F#t")), QStringLiteral("?a=1\\u0026b=%2F#t"));
}

TEST_F(DocumentationHelperTest, TheRedirectPageKeepsAHostileLinkInsideItsStringAndAttributes)
{
    // A stored No skips the question and keeps offline links.
    storeAnswerNo();
    ModalBoxCloser closer;
    // The link tries to leave the script string, close the script element and add markup.
    const QString link = QStringLiteral(
        "#t=en/a' + alert(1) + '</script><script>alert(2)</script>\"><b onclick=\"x\">&amp;?q=t=en/b");

    EXPECT_TRUE(DocumentationHelper::openUrl(link));
    EXPECT_TRUE(closer.seen().empty());

    const QString page = openedPage();
    QString expected = link;
    // In the page, "t=en/" appears as "t=en%2F"; the rest of the link is unchanged.
    expected.replace(QLatin1String("t=en/"), QLatin1String("t=en%2F"));
    EXPECT_EQ(linkInPage(page), expected);
    EXPECT_EQ(page.count(QLatin1Char('\'')), 14) << page.toStdString();  // the page's own quotes only
    // One opening and one closing script tag, and no <b> element, show the link's markup stayed
    // escaped.
    EXPECT_EQ(page.count(QLatin1String("<script")), 1);
    EXPECT_EQ(page.count(QLatin1String("</script>")), 1);
    EXPECT_FALSE(page.contains(QLatin1String("<b ")));

    const QFileInfo file(recorder.opened().front().url.toLocalFile());
    // The page lies in the system temp folder, and its name has six characters between "Tovadoc_"
    // and ".htm".
    EXPECT_EQ(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tovadoc_.{6}\\.htm$")).match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
}

TEST_F(DocumentationHelperTest, FeatureAndTopicPagesPointToTheirEncodedLinks)
{
    storeAnswerNo();
    EXPECT_TRUE(DocumentationHelper::openFeatureDocumentation(QStringLiteral("Nivra<A&B'C"), QStringLiteral("Gain")));
    // The camera name is percent-encoded in the link, while the plain map id passes unchanged.
    EXPECT_EQ(linkInPage(openedPage()), query() + "&rhcsh=1&filter=Camera:Nivra%3CA%26B%27C&rhmapid=Gain");

    EXPECT_TRUE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));
    ASSERT_EQ(recorder.opened().size(), 2u);
    EXPECT_EQ(linkInPage(QString::fromUtf8(recorder.opened()[1].fileContent)), query() + "#t=en%2Fstart.htm");
}

TEST_F(DocumentationHelperTest, AFeatureLinkWithoutCameraNameOpensAnEmptyLink)
{
    storeAnswerNo();
    // Without a camera, a feature link has no form in the table, so the page points to an empty
    // link; the open still reports success.
    EXPECT_TRUE(DocumentationHelper::openFeatureDocumentation(QString(), QStringLiteral("Gain")));
    EXPECT_EQ(linkInPage(openedPage()), QString());
}

TEST_F(DocumentationHelperTest, YesChoosesTheOnlineDocumentationForTheProcessAndIsStoredUnticked)
{
    ModalBoxCloser closer(ModalBoxCloser::press(QMessageBox::Yes));
    EXPECT_TRUE(DocumentationHelper::openToolDocumentation(DocumentationHelper::ViewerTool));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, dialogTitle);
    EXPECT_TRUE(closer.seen()[0].text.contains(QLatin1String("Do you want to open the online version instead?")));
    EXPECT_TRUE(closer.seen()[0].hadCheckBox);
    // The Yes answer is stored although its box was not ticked.
    EXPECT_EQ(settingsfile::values().value(storedAnswerKey), QStringLiteral("16384"));

    // The online link must end with the offline link's query and fragment, with "t=en/" encoded as
    // in the page, so only the base before "?" changes.
    QString offline = DocumentationHelper::buildToolDocumentationUrl(0);
    const QString online = linkInPage(openedPage());
    EXPECT_TRUE(online.startsWith(QLatin1String("https://"))) << online.toStdString();
    EXPECT_TRUE(online.endsWith(offline.mid(offline.indexOf(QLatin1Char('?'))).replace("t=en/", "t=en%2F")))
        << online.toStdString();

    // Not asked again, and links are now built on the online documentation.
    EXPECT_TRUE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));
    // The count is still one box, so the Yes is kept and the question is not asked again.
    EXPECT_EQ(closer.seen().size(), 1u);
    ASSERT_EQ(recorder.opened().size(), 2u);
    EXPECT_TRUE(linkInPage(QString::fromUtf8(recorder.opened()[1].fileContent)).startsWith(QLatin1String("https://")));
    // The builder itself returns online links after Yes, so the choice is state that the link
    // builder reads too.
    EXPECT_TRUE(DocumentationHelper::buildDocumentationUrl(QString(), QString(), QStringLiteral("x"))
                    .startsWith(QLatin1String("https://")));
}

TEST_F(DocumentationHelperTest, NoKeepsTheOfflineLinkAndIsStoredOnlyWhenTicked)
{
    int answers = 0;
    // The first box gets No unticked; from the second box on, `answers++ > 0` ticks the box.
    ModalBoxCloser closer([&answers](QMessageBox& box) {
        ModalBoxCloser::press(QMessageBox::No, /*tick=*/answers++ > 0)(box);
    });
    const QString link = query() + QStringLiteral("#t=en%2Fstart.htm");

    EXPECT_TRUE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));
    // An unticked No stores nothing, so the second open asks again.
    EXPECT_FALSE(settingsfile::values().contains(storedAnswerKey));
    EXPECT_TRUE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));
    // A ticked No is stored, and the third open asks nothing: two boxes for three opens.
    EXPECT_EQ(settingsfile::values().value(storedAnswerKey), QStringLiteral("65536"));
    EXPECT_TRUE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));

    EXPECT_EQ(closer.seen().size(), 2u);
    ASSERT_EQ(recorder.opened().size(), 3u);
    for (const UrlRecorder::Opened& opened : recorder.opened()) {
        // Every page keeps the offline link.
        EXPECT_EQ(linkInPage(QString::fromUtf8(opened.fileContent)), link);
    }
}

TEST(DocumentationRefusal, ALinkTheDesktopRefusesGivesTheErrorText)
{
    // A plain TEST has no fixture, so it sets the identity and the stored No itself; with no
    // UrlRecorder, the desktop refuses the link.
    settingsfile::useViewerIdentity();
    settingsfile::write(QStringLiteral("[DoNotShowAgain]\nDocumentationHelper=65536\n"));
    ModalBoxCloser closer;  // no URL handler: the offscreen desktop opens nothing

    // The failed open returns false and raises one box, with no question before it because No is
    // stored.
    EXPECT_FALSE(DocumentationHelper::openTopicDocumentation(QStringLiteral("start")));

    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, dialogTitle);
    EXPECT_TRUE(closer.seen()[0].text.startsWith(QLatin1String("<p>Error opening the Korvel Product Documentation.</p>")))
        << closer.seen()[0].text.toStdString();
    // The message ends with an anchor whose text repeats its https target, so the user is shown
    // the online address to open.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<a href='(https://[^']+)'>\\1</a>$"))
                    .match(closer.seen()[0].text)
                    .hasMatch())
        << closer.seen()[0].text.toStdString();
}

}  // namespace
