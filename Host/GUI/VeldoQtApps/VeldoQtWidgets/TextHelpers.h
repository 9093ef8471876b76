// Small texts of the widget library: sections of separated text and the grab statistics.
#pragma once

#include <QString>

#include <cstdint>

// The section with the given index between separators (case-sensitive). False, with `out`
// untouched, for an empty text or separator; false with `out` emptied when the text has
// fewer sections.
bool getSection(QString& out, const QString& text, int index, const QString& separator);

// "Images: <n>; Errors: <m>", the counts in the default locale's form.
QString statisticsText(int64_t imageCount, int64_t errorCount);
