// The window's switch for the frame trace: a checkable action that asks where to write the
// capture of every frame the program exchanges with readers, and stops it when unchecked.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

class TFrameTraceSwitch : public QObject {
    Q_OBJECT
public:
    explicit TFrameTraceSwitch(QWidget* window);
    // A trace still running stops with the window.
    ~TFrameTraceSwitch() override;

    QAction* Action() const { return FAction; }
    // Asks for the capture's file; an empty name leaves the trace off. A save dialog unless set.
    void SetChooser(std::function<QString(QWidget*)> choose) { FChoose = std::move(choose); }
    // The capture being written, empty while the trace is off.
    const QString& Path() const { return FPath; }

private:
    void Switch(bool on);
    void ShowOff();

    QWidget* FWindow;
    QAction* FAction;
    std::function<QString(QWidget*)> FChoose;
    QString FPath;
};
