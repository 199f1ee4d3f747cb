#include "MessageBoxes.h"

#include <QFont>
#include <QMessageBox>
#include <QPushButton>

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent) {
    QMessageBox box(icon, QStringLiteral("KelvantoReaderConfig"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    QFont font = box.font();
    font.setBold(true);
    box.setFont(font);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

} // namespace

void ShowErrorBox(const QString& text, QWidget* parent) {
    ShowBox(QMessageBox::Critical, text, parent);
}

void ShowInfoBox(const QString& text, QWidget* parent) {
    ShowBox(QMessageBox::Information, text, parent);
}
