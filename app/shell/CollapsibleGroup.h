// A titled group of the window's side bar that the user can open and close.
#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

class TCollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    TCollapsibleGroup(const QString& caption, bool open, QWidget* parent = nullptr);

    QString caption() const;
    bool isOpen() const;
    void setOpen(bool open);
    // Where the group's own controls go.
    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }

private:
    QToolButton* header_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};
