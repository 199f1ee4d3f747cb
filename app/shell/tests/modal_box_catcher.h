// Presses "OK" on every message box that opens while the catcher lives, and keeps what each
// box showed.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

struct caught_box {
    QMessageBox::Icon icon;
    QString text;
    QStringList buttons;
    bool bold;
};

class modal_box_catcher : public QObject {
public:
    modal_box_catcher();
    const std::vector<caught_box>& boxes() const { return boxes_; }
    // Runs once while the next box is open, before the box is answered.
    void while_next_box(std::function<void()> action) { while_open_ = std::move(action); }
    // The button pressed on a box without "OK" (a question); "Нет" unless told.
    void answer_questions(QMessageBox::StandardButton answer) { answer_ = answer; }

private:
    void poll();
    QTimer timer_;
    std::vector<caught_box> boxes_;
    std::function<void()> while_open_;
    QPointer<QMessageBox> held_;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};
