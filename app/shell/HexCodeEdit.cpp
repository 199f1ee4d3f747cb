#include "HexCodeEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

constexpr int MaxDigits = 16;

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

THexCodeEdit::THexCodeEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(MaxDigits);
    // Pasted text passes the same rule as typed keys.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-F]{0,16}")), this));
}

void THexCodeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        clear();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint() || event->matches(QKeySequence::Paste)) {
        // Navigation, editing and shortcut keys keep their usual meaning.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (text.size() != 1 || !IsHexDigit(text.front())) {
        event->accept();
        return;
    }
    insert(text.toUpper());
    event->accept();
}
