// An integer validator that also takes hexadecimal input with the prefix "0x" (lower-case
// x only; "0X1" counts as decimal and is invalid). The range check is QIntValidator's.
#pragma once

#include <QIntValidator>

class HexValidator : public QIntValidator {
public:
    HexValidator(int bottom, int top, QObject* parent);

    // Empty input and a bare "0x" (blanks around it allowed) are Intermediate; input that
    // does not convert in its base is Invalid. The cursor position is not used.
    State validate(QString& input, int& pos) const override;
};
