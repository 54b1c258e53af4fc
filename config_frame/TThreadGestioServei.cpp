/*
 * Carries out one service command, start, stop or create, on a thread of its own so that the UI
 * thread doesn't wait for it. The constructor starts the thread, run() keeps any failure inside
 * the worker, and Execute() does the work with a service manager local to that thread. Widgets are
 * touched only through calls queued to their own thread, and the end handler is queued to its
 * context in the same way.
 */
#include "config_frame/TThreadGestioServei.h"

#include "Generics/ServiceManager/TServiceManager.h"
#include "app/Parameters.h"
#include "platform/base/Exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

#include <filesystem>

// Does nothing on a worker thread, where the application's events must not be handled.
void TQtApplicationObject::ProcessMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

// Asks about the calling thread, so requestInterruption() on a worker shows up here only for code
// running on that worker.
bool TQtApplicationObject::Terminated() const {
    return QCoreApplication::closingDown() || QThread::currentThread()->isInterruptionRequested();
}

namespace {

// The service program: the current working directory followed by "\BS2_<app_key>.exe".
std::string ServiceProgramPath() {
    // The path is copied byte by byte as UTF-8. With folder C:\Apps and app_key "demo" the result
    // is C:\Apps\BS2_demo.exe.
    const std::u8string folder = std::filesystem::current_path().u8string();
    return std::string(folder.begin(), folder.end()) + "\\BS2_" + app_key + ".exe";
}

} // namespace

TThreadGestioServei::TThreadGestioServei(const std::string& t_accio, QWidget* t_ain, QPushButton* t_btn,
                                         QObject* context, TTerminateHandler onTerminate)
    : accio(t_accio), ain(t_ain), btn(t_btn) {
    // Attached before the thread can end.
    connect(this, &QThread::finished, context, [this, onTerminate = std::move(onTerminate)] { onTerminate(this); },
            Qt::QueuedConnection);
    start();
}

// Destroying a QThread that still runs is fatal, so this blocks until run() has returned.
TThreadGestioServei::~TThreadGestioServei() {
    requestInterruption();
    wait();
}

void TThreadGestioServei::run() {
    // Nothing may escape a worker: the failure is kept and shown to nobody; the end handler's
    // refresh shows the state the failure left.
    try {
        Execute();
    } catch (const std::exception& e) {
        // Returning here skips the widget updates below; finished is still emitted, and the
        // handler it triggers has to restore the panel.
        fatal_ = e.what();
        return;
    } catch (...) {
        fatal_ = "Unknown error";
        return;
    }
    // The lambda copies the pointer instead of capturing this, so it doesn't depend on the worker
    // still existing when it runs.
    QMetaObject::invokeMethod(
        ain,
        [ain = ain] {
            ain->setEnabled(false);
            ain->hide();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(btn, [btn = btn] { btn->setEnabled(true); }, Qt::QueuedConnection);
}

void TThreadGestioServei::Execute() {
    try {
        TServiceManager manager;
        manager.SetActive(true);
        if (accio == "start") {
            manager.GetServiceByName(service_name).ServiceStart(true);
        } else if (accio == "stop") {
            manager.GetServiceByName(service_name).ServiceStop(true);
        } else if (accio == "create") {
            TQtApplicationObject application;
            manager.CreateService(application, service_name, service_display_name, ServiceProgramPath());
        }
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
