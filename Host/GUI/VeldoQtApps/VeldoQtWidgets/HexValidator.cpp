/*
 * Validates integers typed in decimal or with a "0x" prefix by converting hex input to decimal
 * text and letting QIntValidator judge the range.
 */
#include "HexValidator.h"

HexValidator::HexValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

QValidator::State HexValidator::validate(QString& input, int& /*pos*/) const
{
    const QString prefix = QStringLiteral("0x");
    if (input.isEmpty() || input.trimmed() == prefix) {
        return Intermediate;
    }
    const int base = input.startsWith(prefix) ? 16 : 10;
    bool converted = false;
    const int number = input.toInt(&converted, base);
    if (!converted) {
        return Invalid;
    }
    // For example, "0x1F" becomes "31"; the check runs on this copy, so the user's text stays as
    // typed.
    QString decimal = QString::number(number);
    int position = 0;
    return QIntValidator::validate(decimal, position);
}
