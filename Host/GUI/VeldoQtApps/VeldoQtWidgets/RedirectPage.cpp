/*
 * Builds an HTML page that redirects to a link, once through a meta refresh and once through a
 * script. The link is put in after translation, escaped in two ways, so the translated template
 * never sees raw link text.
 */
#include "RedirectPage.h"

#include <QCoreApplication>

QString htmlAttributeEscaped(const QString& text)
{
    // toHtmlEscaped covers &, <, > and the double quote. The single quote is replaced as well,
    // because the template quotes its attributes with '.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString javaScriptStringEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        const bool plain = code >= 0x20 && code < 0x7f && code != '\\' && code != '\'' && code != '"' &&
                           code != '<' && code != '>' && code != '&';
        if (plain) {
            escaped += c;
        } else {
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QString redirectPageHtml(const QString& link)
{
    // %1: the link as an attribute value; %2: the link inside the script's string.
    const QString page = QCoreApplication::translate(
        "DocumentationHelper",
        "<!DOCTYPE HTML><html lang='en-US'>    <head>        <meta charset='UTF-8'>        "
        "<meta http-equiv='refresh' content='0; url=%1'>        <script type='text/javascript'>            "
        "window.location.href='%2'        </script>        <title>Page Redirection</title>    </head>    "
        "<body>         If you are not redirected automatically, please follow <a href='%1'>this link</a>.    "
        "</body></html>");
    // %1 appears twice in the template, and arg fills both places.
    return page.arg(htmlAttributeEscaped(link), javaScriptStringEscaped(link));
}
