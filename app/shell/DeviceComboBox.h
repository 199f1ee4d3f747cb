// The device selector: a drop-down list that announces when it is about to open (so the
// window can re-list the devices first) and takes no typed keys.
#pragma once

#include <QComboBox>

class TDeviceComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void popupAboutToShow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
