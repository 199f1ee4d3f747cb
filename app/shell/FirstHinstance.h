// One running instance per user: the first instance listens on a local socket named after
// the executable and the user; a later one asks it to bring its window to the front and
// then quits.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

class TFirstInstance : public QObject {
    Q_OBJECT
public:
    explicit TFirstInstance(QObject* parent = nullptr);
    ~TFirstInstance() override;

    // The window restored and activated when a later instance starts.
    void SetWindow(QWidget* window) { window_ = window; }
    // The socket name of a mode: 1 the executable's file name, 0 its full path; with the
    // user's name appended. Empty for any other mode.
    static QString InstanceName(int mode);

    // True when another instance already runs (and has been asked to come to the front).
    // Otherwise this one becomes the first instance and keeps listening while it lives; if
    // it cannot listen it runs unguarded.
    bool CheckPrevInstance(int mode);
    // The same for a name chosen by the caller.
    bool CheckPrevInstanceNamed(const QString& name);

signals:
    // A later instance asked for the window.
    void activationRequested();

private:
    void BringToFront();

    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};
