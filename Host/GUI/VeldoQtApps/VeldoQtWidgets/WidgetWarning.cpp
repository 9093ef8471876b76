/*
 * Logs a caught exception as a Qt warning through the given logger, choosing the text by the
 * exception's type. It also maps a text to its Latin-1 form.
 */
#include "WidgetWarning.h"

#include <GenICam/GCException.h>

#include <exception>

void warnCaughtException(const QMessageLogger& logger, const char* operation) noexcept
{
    try {
        try {
            // Rethrows the exception being handled so the nested clauses can tell its type; with
            // no active exception this calls std::terminate.
            throw;
        } catch (const GenICam::GenericException& exception) {
            logger.warning("%s: Exception occurred:\n%s\n%s:%u", operation, exception.GetDescription(),
                           exception.GetSourceFileName(), exception.GetSourceLine());
        } catch (const std::exception& exception) {
            logger.warning("%s: Exception occurred:\n%s", operation, exception.what());
        } catch (...) {
            logger.warning("%s: Unspecified exception occurred.", operation);
        }
    } catch (...) {
        // Out of memory while warning: nothing left to write with.
    }
}

QString latin1Text(const QString& text)
{
    // Characters outside Latin-1 become '?' on the way to bytes and stay '?' on the way back.
    return QString::fromLatin1(text.toLatin1());
}
