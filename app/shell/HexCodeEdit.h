// Entry fields of hexadecimal digits.
#pragma once

#include <QLineEdit>

// Upper case, at most the given number of digits. Keys that type anything other than a hex digit
// are dropped; editing, navigation and shortcut keys keep their usual meaning.
class THexDigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    THexDigitsEdit(int maxDigits, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// An 8-byte code: at most 16 digits; Backspace empties the whole field.
class THexCodeEdit : public THexDigitsEdit {
    Q_OBJECT
public:
    explicit THexCodeEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
