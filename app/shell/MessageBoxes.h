// The program's modal message boxes: the error or information icon, the text in bold, one "OK"
// button; and a question with "Да" and "Нет". Each returns when the user presses a button.
#pragma once

#include <QString>

class QWidget;

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
void ShowInfoBox(const QString& text, QWidget* parent = nullptr);
// True when the user answers "Да".
bool AskYesNoBox(const QString& text, QWidget* parent = nullptr);
