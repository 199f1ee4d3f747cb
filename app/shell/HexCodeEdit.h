// Entry field of an 8-byte code in hexadecimal: upper case, at most 16 digits. Backspace
// empties the whole field; other keys that type something other than a hex digit are dropped.
#pragma once

#include <QLineEdit>

class THexCodeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THexCodeEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
