#include "DeviceComboBox.h"

#include <QKeyEvent>

void TDeviceComboBox::showPopup() {
    emit popupAboutToShow();
    QComboBox::showPopup();
}

void TDeviceComboBox::keyPressEvent(QKeyEvent* event) {
    // Keyboard search would pick (and read) a device by a typed letter.
    if (!event->text().isEmpty() && event->text().front().isPrint()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
