// The small HTML page that sends the browser on to a link: the desktop hands a local file
// to the browser unchanged, where it might drop a link's fragment or query.
#pragma once

#include <QString>

// The link stands escaped for HTML attributes in the page and as an escaped JavaScript
// string in its script, so no text of the link can end either early.
QString redirectPageHtml(const QString& link);

// "&", "<", ">", '"' and "'" as character references.
QString htmlAttributeEscaped(const QString& text);
// The content of a single- or double-quoted JavaScript string that is also safe inside a
// script element: everything outside printable ASCII, and every quote, backslash and
// markup character, as a \uXXXX escape.
QString javaScriptStringEscaped(const QString& text);
