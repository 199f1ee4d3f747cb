// The program's two modal message boxes: the error or information icon, the text in bold,
// one "OK" button. Both return when the user presses it.
#pragma once

#include <QString>

class QWidget;

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
void ShowInfoBox(const QString& text, QWidget* parent = nullptr);
