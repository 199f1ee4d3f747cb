#include "modal_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>

#include <utility>

modal_box_catcher::modal_box_catcher() {
    connect(&timer_, &QTimer::timeout, this, &modal_box_catcher::poll);
    timer_.start(5);
}

void modal_box_catcher::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr)
        return;
    if (while_open_) {
        // The action runs outside this poll, so that boxes it opens itself are answered meanwhile;
        // its box waits until it is done.
        held_ = box;
        QTimer::singleShot(0, this, [this, action = std::exchange(while_open_, nullptr)] {
            action();
            held_ = nullptr;
        });
        return;
    }
    if (box == held_)
        return;
    caught_box seen{box->icon(), box->text(), {}, box->font().bold()};
    for (QAbstractButton* button : box->buttons())
        seen.buttons << button->text();
    boxes_.push_back(seen);
    QAbstractButton* press = box->button(QMessageBox::Ok);
    if (press == nullptr)
        press = box->button(answer_);
    press->click();
}
