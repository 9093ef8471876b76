/*
 * Tests the support-contact functions: expanding the version and system placeholders, the support
 * request text with and without its To and Subject header, the mailto URLs passed to the URL
 * opener, and the feedback page address with its query. Expected texts are built from the same
 * version constant and from the system description read at test time, and the URLs opened are read
 * back from a UrlRecorder in the order they were opened.
 */
#include "SupportContact.h"

#include "QStringPrinter.h"
#include "support/UrlRecorder.h"

#include <OsDescription.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

#include <string>
#include <utility>
#include <vector>

namespace {

// The version text each expanded placeholder must produce.
const QString version = QStringLiteral("8.0.0.65432-Linux64");

// Read when the test runs, so the expected texts match the machine the test runs on.
QString osDescription()
{
    std::string text;
    Veldo::GetOsDescription(text);
    return QString::fromStdString(text);
}

// The support request body; %1 is filled with the system description.
const QString request = QStringLiteral("Hello Support,\n\nI'm using veldo 8.0.0.65432-Linux64 running on %1.\n\n"
                                       "<Please add camera model, serial number and problem description here>");

// Decodes every query item fully and keeps their order, so percent escapes are compared as the
// plain characters they stand for.
std::vector<std::pair<QString, QString>> decodedItems(const QUrl& url)
{
    std::vector<std::pair<QString, QString>> items;
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        items.emplace_back(item.first, item.second);
    }
    return items;
}

using Items = std::vector<std::pair<QString, QString>>;

// Only the exact forms "$(veldoVer)" and "$(OSVer)" are replaced, each time they occur; other
// spellings stay as typed, and an empty text stays empty.
TEST(SupportContact, PlaceholdersAreReplacedWhereverTheyStand)
{
    const QString os = osDescription();
    ASSERT_FALSE(os.isEmpty());
    EXPECT_EQ(expandSupportPlaceholders(QStringLiteral("$(veldoVer) on $(OSVer), again $(veldoVer)")),
              version + QStringLiteral(" on ") + os + QStringLiteral(", again ") + version);
    EXPECT_EQ(expandSupportPlaceholders(QStringLiteral("plain $(veldover) $(OSVER) $veldoVer")),
              QStringLiteral("plain $(veldover) $(OSVER) $veldoVer"));
    EXPECT_EQ(expandSupportPlaceholders(QString()), QString());
}

TEST(SupportContact, TheSupportRequestNamesVersionAndSystem)
{
    const QString body = request.arg(osDescription());
    EXPECT_EQ(supportMailText(false), body);
    const QString withHeader = supportMailText(true);
    // The header is a To line with one address, the subject line and a blank line; what follows it
    // must equal the plain body.
    const QRegularExpressionMatch header =
        QRegularExpression(QStringLiteral("^To: ([^@\\s]+@[^@\\s]+)\nSubject: veldo Support Request\n\n")).match(withHeader);
    ASSERT_TRUE(header.hasMatch()) << withHeader.toStdString();
    EXPECT_EQ(withHeader.mid(header.capturedLength()), body);
}

TEST(SupportContact, TheMailReachesTheMailProgramWithEveryCharacterOfSubjectAndBody)
{
    UrlRecorder recorder;
    // The subject and body hold characters that carry meaning in a URL (&, =, #, +, %) and
    // placeholders; decoded, they must come back unchanged with the placeholders expanded.
    const QString subject = QStringLiteral("Re: $(veldoVer) a&b=c#d+e%41 100%");
    const QString body = QStringLiteral("first line\nsecond <line> 'quoted' on $(OSVer)");

    EXPECT_TRUE(openSupportMail(subject, body));
    EXPECT_TRUE(sendSupportRequest());

    ASSERT_EQ(recorder.opened().size(), 2u);
    const QUrl mail = recorder.opened()[0].url;
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    // The address is taken from the header's first line, "To: " being four characters long.
    const QString address = supportMailText(true).section(QLatin1Char('\n'), 0, 0).mid(4);
    EXPECT_EQ(mail.path(), address);
    EXPECT_EQ(decodedItems(mail), (Items{{"subject", QStringLiteral("Re: ") + version + " a&b=c#d+e%41 100%"},
                                         {"body", "first line\nsecond <line> 'quoted' on " + osDescription()}}));
    // Mail programs that read "+" as a blank still get the plus sign.
    EXPECT_FALSE(mail.query(QUrl::FullyEncoded).contains(QLatin1Char('+')));

    const QUrl requestMail = recorder.opened()[1].url;
    EXPECT_EQ(requestMail.path(), address);
    EXPECT_EQ(decodedItems(requestMail),
              (Items{{"subject", "veldo Support Request"}, {"body", request.arg(osDescription())}}));
}

TEST(SupportContact, TheFeedbackPageGetsVersionAndSystemAsQueryItems)
{
    // With the query the URL carries two items, version and system; without it, it is the same
    // address with no query, and openFeedbackPage opens the form with the query.
    const QUrl withQuery = feedbackUrl(true);
    EXPECT_EQ(withQuery.scheme(), QStringLiteral("https"));
    EXPECT_EQ(decodedItems(withQuery), (Items{{"veldover", "veldo 8.0"}, {"os", "Linux (64-Bit)"}}));
    const QUrl plain = feedbackUrl(false);
    EXPECT_FALSE(plain.hasQuery());
    EXPECT_EQ(plain, withQuery.adjusted(QUrl::RemoveQuery));

    UrlRecorder recorder;
    EXPECT_TRUE(openFeedbackPage());
    ASSERT_EQ(recorder.opened().size(), 1u);
    EXPECT_EQ(recorder.opened()[0].url, withQuery);

    const QUrl home(homePageAddress());
    EXPECT_TRUE(home.isValid());
    EXPECT_EQ(home.scheme(), QStringLiteral("https"));
}

}  // namespace
