#pragma once
// TThreadGestioServei: the service panel's worker. It creates, starts or stops the program's
// service through a service manager of its own, on its own thread, while the panel's indicator
// turns. It never touches a control from its thread: the changes it makes are queued to the UI
// thread, and its end is reported there by QThread::finished (queued to the frame).

#include "Generics/ServiceManager/TApplicationObject.h"

#include <QThread>

#include <functional>
#include <string>

class QPushButton;

// The Qt application as the service manager's application object. Messages are processed only
// when called on the UI thread; a worker thread processes nothing. Terminated is true once the
// application closes down or the calling thread was asked to stop (QThread::requestInterruption).
class TQtApplicationObject final : public TApplicationObject {
public:
    void ProcessMessages() override;
    bool Terminated() const override;
};

class TThreadGestioServei : public QThread {
    Q_OBJECT
public:
    using TTerminateHandler = std::function<void(QObject* Sender)>;

    // Keeps the action ("create", "start" or "stop"; any other text does nothing), the panel's
    // indicator and button, attaches `onTerminate` (run on `context`'s thread, the UI thread, with
    // this thread as Sender, after run() has returned) and starts running.
    TThreadGestioServei(const std::string& t_accio, QWidget* t_ain, QPushButton* t_btn, QObject* context,
                        TTerminateHandler onTerminate);
    // Asks a tool wait to stop and waits for the thread to end.
    ~TThreadGestioServei() override;

    const std::string accio;
    QWidget* const ain;
    QPushButton* const btn;

    // The message of the failure that ended the worker; empty when it succeeded. Read it after
    // the thread has finished.
    const std::string& FatalException() const { return fatal_; }

protected:
    void run() override;

private:
    void Execute();
    std::string fatal_;
};
