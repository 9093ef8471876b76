/*
 * Replaces characters in place: "a/b:c" becomes "a_b_c", and ".." becomes "_".
 */
#include "FileNameFields.h"

QString safeFileNameField(const QString& value)
{
    QString safe = value;
    // Starts false for an empty value, which is returned empty.
    bool dotsOnly = !safe.isEmpty();
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control) {
            c = QLatin1Char('_');
        }
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    }
    return dotsOnly ? QStringLiteral("_") : safe;
}
