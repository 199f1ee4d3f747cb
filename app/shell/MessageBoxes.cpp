#include "MessageBoxes.h"

#include <QFont>
#include <QMessageBox>
#include <QPushButton>

namespace {

void Prepare(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    QFont font = box.font();
    font.setBold(true);
    box.setFont(font);
}

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent) {
    QMessageBox box(icon, QStringLiteral("KelvantoReaderConfig"), text, QMessageBox::Ok, parent);
    Prepare(box);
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

bool AskYesNoBox(const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("KelvantoReaderConfig"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    Prepare(box);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // A stray Enter must not start anything irreversible.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
