#include "HexSpinBox.h"

THexSpinBox::THexSpinBox(QWidget* parent) : QSpinBox(parent) {
    setDisplayIntegerBase(16);
}

QString THexSpinBox::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

int THexSpinBox::valueFromText(const QString& text) const {
    return text.trimmed().toInt(nullptr, 16);
}

QValidator::State THexSpinBox::validate(QString& text, int&) const {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (!ok || digits.size() > 2)
        return QValidator::Invalid;
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}
