// Entry field of a Mifare key in hexadecimal: upper case, shown as "*" per digit, at most the
// given number of digits. Keys other than hex digits and the editing keys are dropped.
#pragma once

#include "HexCodeEdit.h"

class TMaskedKeyEdit : public THexDigitsEdit {
    Q_OBJECT
public:
    TMaskedKeyEdit(int maxDigits, QWidget* parent = nullptr);
};
