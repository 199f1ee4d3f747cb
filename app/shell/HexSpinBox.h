// A spin box that shows and takes its value as two upper-case hexadecimal digits.
#pragma once

#include <QSpinBox>

class THexSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit THexSpinBox(QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};
