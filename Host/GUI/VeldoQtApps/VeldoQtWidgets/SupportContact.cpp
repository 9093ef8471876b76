/*
 * Builds the texts and addresses through which users reach support. These are a feedback page
 * address with version and system query items, the home page, a support mail text and a mailto
 * address whose subject and body have their placeholders expanded. The version placeholder expands
 * to the suite's version string with a fixed 64-bit Linux suffix, and the system placeholder to
 * the operating system's description. openFeedbackPage and openSupportMail hand their address to
 * the desktop's default handler and return whether it was accepted.
 */
#include "SupportContact.h"

#include <OsDescription.h>
#include <Version.h>

#include <QDesktopServices>
#include <QUrlQuery>

#include <cstdint>
#include <string>

namespace {

const QString supportMailAddress = QStringLiteral("support@korvel.com");
const QString feedbackPage = QStringLiteral("https://www.korvel.com/veldo/feedback");
const QString homePage = QStringLiteral("https://www.korvel.com");
const QString supportSubject = QStringLiteral("veldo Support Request");

QString versionText()
{
    // For example, a version string of 5.1.0 gives "5.1.0-Linux64".
    return QString::fromLatin1(Veldo::GetVeldoVersionString()) + QStringLiteral("-Linux") + QStringLiteral("64");
}

QString osText()
{
    std::string description;
    Veldo::GetOsDescription(description);
    return QString::fromStdString(description);
}

QUrl feedbackUrlWithQuery()
{
    uint32_t major = 0;
    uint32_t minor = 0;
    Veldo::GetVeldoVersion(&major, &minor, nullptr, nullptr);
    QUrlQuery query;
    // With major 7 and minor 2 the value is the suite's name followed by "7.2".
    query.addQueryItem(QStringLiteral("veldover"), QStringLiteral("veldo %1.%2").arg(major).arg(minor));
    query.addQueryItem(QStringLiteral("os"), QStringLiteral("%1 (64-Bit)").arg(QStringLiteral("Linux")));
    QUrl url(feedbackPage);
    url.setQuery(query);
    return url;
}

// A query item whose value keeps every character it holds: QUrlQuery would leave "&", "#"
// or "+" of a free text open to being read as delimiters.
void addTextItem(QString& query, const char* key, const QString& value)
{
    // The '&' goes only between items, so the first item starts the query.
    if (!query.isEmpty()) {
        query += QLatin1Char('&');
    }
    // toPercentEncoding leaves only unreserved characters as they are, so a space becomes %20 and
    // '&' becomes %26. The result is pure ASCII, which makes fromLatin1 lossless.
    query += QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

QUrl feedbackUrl(bool withQuery)
{
    if (!withQuery) {
        // The plain page is returned without any query.
        return QUrl(feedbackPage, QUrl::TolerantMode);
    }
    // Built on the first call; every later call returns the same address.
    static const QUrl url = feedbackUrlWithQuery();
    return url;
}

bool openFeedbackPage()
{
    return QDesktopServices::openUrl(feedbackUrl(true));
}

QString homePageAddress()
{
    return homePage;
}

QString expandSupportPlaceholders(const QString& text)
{
    const QString versionPlaceholder = QStringLiteral("$(veldoVer)");
    const QString osPlaceholder = QStringLiteral("$(OSVer)");
    QString result = text;
    // The contains checks keep osText, which asks the system for its description, from running
    // when the text has no such placeholder.
    if (result.contains(versionPlaceholder)) {
        result.replace(versionPlaceholder, versionText());
    }
    if (result.contains(osPlaceholder)) {
        result.replace(osPlaceholder, osText());
    }
    return result;
}

QString supportMailText(bool withHeader)
{
    QString text;
    if (withHeader) {
        text += QStringLiteral("To: ") + supportMailAddress + QStringLiteral("\n") + QStringLiteral("Subject: ") +
                supportSubject + QStringLiteral("\n\n");
    }
    text += QStringLiteral("Hello Support,\n\n");
    text += QStringLiteral("I'm using veldo $(veldoVer) running on $(OSVer).\n\n");
    text += QStringLiteral("<Please add camera model, serial number and problem description here>");
    return expandSupportPlaceholders(text);
}

bool openSupportMail(const QString& subject, const QString& body)
{
    QUrl url(QStringLiteral("mailto:") + supportMailAddress, QUrl::TolerantMode);
    QString query;
    addTextItem(query, "subject", expandSupportPlaceholders(subject));
    addTextItem(query, "body", expandSupportPlaceholders(body));
    // StrictMode takes the query as already encoded; addTextItem produced only percent escapes and
    // unreserved characters.
    url.setQuery(query, QUrl::StrictMode);
    return QDesktopServices::openUrl(url);
}

bool sendSupportRequest()
{
    // No header here: the recipient and subject come from the mailto address.
    return openSupportMail(supportSubject, supportMailText(false));
}
