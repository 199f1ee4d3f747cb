#include "MaskedKeyEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

TMaskedKeyEdit::TMaskedKeyEdit(int maxDigits, QWidget* parent) : QLineEdit(parent) {
    setMaxLength(maxDigits);
    setEchoMode(QLineEdit::Password);
    // Pasted text passes the same rule as typed keys.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-F]{0,%1}").arg(maxDigits)), this));
}

void TMaskedKeyEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint() || event->matches(QKeySequence::Paste)) {
        // Backspace, navigation and shortcuts keep their usual meaning.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A key holds hex digits only: anything else would shift the digits after it.
    if (text.size() == 1 && IsHexDigit(text.front()))
        insert(text.toUpper());
    event->accept();
}
