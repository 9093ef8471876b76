// Warnings of the feature tree widgets: Qt warnings in the category "default" that carry
// the source file, line and function, and the second line that names a caught exception.
#pragma once

#include <QMessageLogger>
#include <QString>

// A logger whose context names the operation, e.g.
//   WIDGET_LOGGER("processElement").warning("%s: empty name found", "processElement");
// Texts from outside (node names, file names) are arguments, never the format.
#define WIDGET_LOGGER(operation) QMessageLogger(__FILE__, __LINE__, operation, "default")

// Call inside a catch block only. Writes "<operation>: Exception occurred:", the exception's
// description and its source file and line for a GenICam exception, "<operation>: Exception
// occurred:" and what() for a standard one, "<operation>: Unspecified exception occurred."
// for any other.
void warnCaughtException(const QMessageLogger& logger, const char* operation) noexcept;

// `text` as the log shows it: characters outside Latin-1 become '?'.
QString latin1Text(const QString& text);
