/*
 * Holds the out-of-line helpers the float editors share: clamping a value to a float node's
 * limits, reporting a tooltip failure, and formatting the tooltip's range texts. Each one reads or
 * reports without changing the editors' state.
 */
#include "FloatEditorSupport.h"

#include "ExceptionReport.h"
#include "NumberFormatting.h"

#include <GenICam/GCException.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace float_editor {

double withinLimits(const CSafePointer<GenApi::IFloat>& floatNode, const CSafePointer<GenApi::INode>& node, double v)
{
    double result = v;
    warnOnException(
        "adjustRangeLimits",
        [&] {
            const double min = floatNode->GetMin();
            const double max = floatNode->GetMax();
            // result keeps v unless both limits were read; limits 0..10 clamp 12 to 10, and a NaN
            // v fails both comparisons and stays NaN.
            result = v < min ? min : v > max ? max : v;
        },
        [&] { return QString::asprintf("%s: Failed to assert the range limits!", node->GetName().c_str()); });
    return result;
}

void warnToolTipFailure() noexcept
{
    try {
        // Rethrows the exception being handled; called outside a catch block, this rethrow calls
        // std::terminate.
        throw;
    } catch (const GenICam::GenericException& exception) {
        // The description: what() ends with the path of the source file on the machine that
        // built the program.
        writeWarning("updateToolTip",
                     QString::asprintf("Error creating tooltip text! Err='%s'", exception.GetDescription()));
    } catch (const std::exception& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    } catch (...) {
        writeWarning("updateToolTip", QStringLiteral("Error creating tooltip text! Err='unknown exception'"));
    }
}

RangeTexts rangeTexts(double minimum, double maximum, double notationMinimum, double notationMaximum,
                      const double* increment, int precision, const QLocale& locale)
{
    const double magnitude = std::max(std::fabs(notationMinimum), std::fabs(notationMaximum));
    // Only the notation bounds choose the format: a bound of 2e9 gives general notation, one of
    // 5e8 fixed notation with trimmed zeros.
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
