#include "MaskedKeyEdit.h"

TMaskedKeyEdit::TMaskedKeyEdit(int maxDigits, QWidget* parent) : THexDigitsEdit(maxDigits, parent) {
    setEchoMode(QLineEdit::Password);
}
