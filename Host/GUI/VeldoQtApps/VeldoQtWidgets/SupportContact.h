// Ways to reach the maker: the feedback page with the software and system versions, the
// home page and a support request e-mail naming the suite's version and the operating
// system. GUI thread only.
#pragma once

#include <QString>
#include <QUrl>

// The feedback page, with the query items "veldover" (major and minor version) and "os".
QUrl feedbackUrl(bool withQuery);
bool openFeedbackPage();
QString homePageAddress();

// Replaces every "$(veldoVer)" by the suite's version with "-Linux64" and every "$(OSVer)"
// by the operating system's description (only determined when the text asks for it).
QString expandSupportPlaceholders(const QString& text);
// The support request with both placeholders expanded; with the header, "To:" and
// "Subject:" lines come first.
QString supportMailText(bool withHeader);
// A new mail to the support team in the desktop's mail program; placeholders in subject
// and body are expanded.
bool openSupportMail(const QString& subject, const QString& body);
bool sendSupportRequest();
