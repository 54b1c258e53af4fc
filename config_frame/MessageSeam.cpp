#include "config_frame/MessageSeam.h"

#include <QMessageBox>
#include <utility>

namespace {
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}
}  // namespace

void ShowMessage(const QString& text) {
    if (Sink()) {
        Sink()(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok);
    box.exec();
}

MessageSink SetMessageSink(MessageSink sink) { return std::exchange(Sink(), std::move(sink)); }

void ReportUnhandledException(const std::exception& e) { ShowMessage(QString::fromUtf8(e.what())); }

void ReportUnknownException() { ShowMessage(QStringLiteral("Unknown error")); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUnhandledException(e);
    } catch (...) {
        ReportUnknownException();
    }
    return false;
}
