#include "FloatEditorSupport.h"

#include "NumberFormatting.h"

#include <algorithm>
#include <cmath>

namespace float_editor {

RangeTexts rangeTexts(double minimum, double maximum, double notationMinimum, double notationMaximum,
                      const double* increment, int precision, const QLocale& locale)
{
    const double magnitude = std::max(std::fabs(notationMinimum), std::fabs(notationMaximum));
    const unsigned int flags = magnitude > 1000000000.0 ? ffGeneral : ffTrimZeros;
    RangeTexts texts;
    texts.minimum = formatDouble(minimum, precision, flags, locale);
    texts.maximum = formatDouble(maximum, precision, flags, locale);
    if (increment) {
        texts.increment = formatDouble(*increment, precision, flags, locale);
        texts.showsIncrement = locale.toDouble(texts.increment) != 0.0;
    }
    return texts;
}

}  // namespace float_editor
