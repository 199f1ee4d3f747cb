#include "HexCodeEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

constexpr int CodeDigits = 16;

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

THexDigitsEdit::THexDigitsEdit(int maxDigits, QWidget* parent) : QLineEdit(parent) {
    setMaxLength(maxDigits);
    // Pasted text passes the same rule as typed keys.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-F]{0,%1}").arg(maxDigits)), this));
}

void THexDigitsEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint() || event->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Anything but a hex digit would shift the digits after it.
    if (text.size() == 1 && IsHexDigit(text.front()))
        insert(text.toUpper());
    event->accept();
}

THexCodeEdit::THexCodeEdit(QWidget* parent) : THexDigitsEdit(CodeDigits, parent) {}

void THexCodeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        clear();
        event->accept();
        return;
    }
    THexDigitsEdit::keyPressEvent(event);
}
