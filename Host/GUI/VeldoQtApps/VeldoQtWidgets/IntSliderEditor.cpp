/*
 * Fills a ComboSlider from an integer node. Limits, value and increment are each saturated to 32
 * bits, the enabled state follows writability, and the page step is derived from the range.
 * Inconsistent node data is logged rather than refused, so the slider still shows something.
 * Exceptions while reading are reported through warnOnException, and reading the name for a
 * warning has its own handlers.
 */
#include "IntSliderEditor.h"

#include "ExceptionReport.h"
#include "SaturateToInt32.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <algorithm>
#include <cstdint>

namespace {

// max(2 × increment, |max - min| / 20), in 64 bits: the span of two ints does not fit in one.
int32_t pageStepFor(int32_t min, int32_t max, int32_t inc)
{
    // For example, with min 0, max 1000 and inc 4 the span is 1000, and 1000/20 = 50 beats 2×4 =
    // 8, giving 50; when max < min, the span's magnitude is used.
    const int64_t span = static_cast<int64_t>(max) - min;
    return saturateToInt32(std::max<int64_t>(2 * static_cast<int64_t>(inc), (span < 0 ? -span : span) / 20));
}

void warnNotReadable(GenApi::INode& node)
{
    // Even the name lookup may throw, so the warning falls back to a generic text plus a report of
    // the exception.
    try {
        writeWarning("setEditorData", QString::asprintf("Non-readable slider: %s??????", node.GetName().c_str()));
    } catch (const GenICam::GenericException& exception) {
        writeWarning("setEditorData", QStringLiteral("Failed to retrieve a node's name"));
        reportException("setEditorData", exception);
    } catch (const std::exception& exception) {
        writeWarning("setEditorData", QStringLiteral("Failed to retrieve a node's name"));
        reportException("setEditorData", exception);
    } catch (...) {
        writeWarning("setEditorData", QStringLiteral("Failed to retrieve a node's name"));
        reportUnspecifiedException("setEditorData");
    }
}

}  // namespace

IntSliderEditor::IntSliderEditor(QWidget* parent) : ComboSlider(parent)
{
    // The slider reports only what the user moves, never a refresh.
    connect(this, &ComboSlider::valueChanged, this, [this] { noteUserChange(); });
}

void IntSliderEditor::setEditorData(GenApi::INode* pNode)
{
    auto* integer = dynamic_cast<GenApi::IInteger*>(pNode);
    if (!integer) {
        writeWarning("setEditorData", QStringLiteral("setEditorData is called with non-integer node????"));
        return;
    }
    if (!GenApi::IsReadable(pNode)) {
        warnNotReadable(*pNode);
        return;
    }
    warnOnException(
        "setEditorData",
        [&] {
            const bool writable = GenApi::IsWritable(pNode);
            const int32_t min = saturateToInt32(integer->GetMin());
            const int32_t max = saturateToInt32(integer->GetMax());
            // Read without verification and without bypassing the cache (GenApi's two flags).
            const int32_t value = saturateToInt32(integer->GetValue(false, false));
            const int32_t inc = saturateToInt32(integer->GetInc());

            // This is only reported: the slider still takes these limits.
            if (max < min) {
                writeWarning("setEditorData", QString::asprintf("%s: Feature %s: min value % d > max value %d???",
                                                                "setEditorData", pNode->GetName().c_str(), min, max));
            }
            if (value < min || value > max) {
                writeWarning("setEditorData",
                             QString::asprintf("%s: Feature %s: value %d out of range??? min = %d, max = %d",
                                               "setEditorData", pNode->GetName().c_str(), value, min, max));
            }
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
            // When the range and step are unchanged, only a differing value is set, so the slider
            // is not touched needlessly.
            if (minimum() == min && maximum() == max && singleStep() == inc) {
                if (this->value() != value) {
                    setValue(value);
                }
            } else {
                // The range and step are set first, so the value lands in the new range instead of
                // being clamped by the old one.
                setRangeAndStep(min, max, inc);
                setValue(value);
            }
            // Recomputed on every load, even when the range is unchanged.
            setPageStep(pageStepFor(min, max, inc));
        },
        [] { return QStringLiteral("Failed to update the integer value editor"); });
}

QVariant IntSliderEditor::editorData()
{
    return QVariant(value());
}
