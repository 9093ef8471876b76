/*
 * Reports whatever exception is currently being handled, with a severity chosen by its type.
 * Rethrowing it lets the catch clauses sort it: the two GenICam types counted critical must come
 * before GenericException, and bad_alloc before std::exception, or the broader clause would catch
 * them first.
 */
#include "OperationErrors.h"

#include "AsyncErrorReporting.h"
#include "errorhandling.h"

#include <GenICam/GCException.h>

#include <exception>
#include <new>

void reportCurrentException(const QString& source, const QString& function, const QString& message) noexcept
{
    // A bare throw with no exception being handled calls std::terminate, so this check is needed.
    if (!std::current_exception()) {
        return;
    }
    try {
        throw;
    } catch (const GenICam::BadAllocException& exception) {
        showGenICamExceptionMessageAsync(source, exception, function, message, true);
    } catch (const GenICam::DynamicCastException& exception) {
        showGenICamExceptionMessageAsync(source, exception, function, message, true);
    } catch (const GenICam::GenericException& exception) {
        showGenICamExceptionMessageAsync(source, exception, function, message, false);
    } catch (const std::bad_alloc& exception) {
        showExceptionMessageAsync(source, exception, function, message, true);
    } catch (const std::exception& exception) {
        showExceptionMessageAsync(source, exception, function, message, false);
    } catch (...) {
        showUnexpectedExceptionMessage(source, message);
    }
}
