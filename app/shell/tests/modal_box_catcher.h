// Presses "OK" on every message box that opens while the catcher lives, and keeps what each
// box showed.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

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

private:
    void poll();
    QTimer timer_;
    std::vector<caught_box> boxes_;
};
