#include "TextHelpers.h"

#include <QLocale>
#include <QObject>

// Skips `index` separators from the start, then takes the text up to the next separator or to the
// end. With "a;b;c", ";" and index 1, position becomes 2 and the result is "b". Index 3 finds no
// third separator and fails. A negative index skips nothing and yields the first section.
bool getSection(QString& out, const QString& text, int index, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty()) {
        return false;
    }
    int position = 0;
    for (int skipped = 0; skipped < index; ++skipped) {
        const int found = text.indexOf(separator, position, Qt::CaseSensitive);
        if (found < 0) {
            out.clear();
            return false;
        }
        position = found + separator.size();
    }
    const int end = text.indexOf(separator, position, Qt::CaseSensitive);
    out = end < 0 ? text.mid(position) : text.mid(position, end - position);
    return true;
}

QString statisticsText(int64_t imageCount, int64_t errorCount)
{
    const QLocale locale;
    // Both counts take the locale's group separators before filling the translated template.
    return QObject::tr("Images: %1; Errors: %2")
        .arg(locale.toString(static_cast<qlonglong>(imageCount)), locale.toString(static_cast<qlonglong>(errorCount)));
}
