// Entry field of a Mifare key in hexadecimal: upper case, shown as "*" per digit, at most the
// given number of digits. Keys other than hex digits and the editing keys are dropped.
#pragma once

#include <QLineEdit>

class TMaskedKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    TMaskedKeyEdit(int maxDigits, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
