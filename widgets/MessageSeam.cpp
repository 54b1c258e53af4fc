#include "widgets/MessageSeam.h"

#include "app/Parameters.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace {
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

// The window a box is centred on: the active one, else the first visible ordinary window (a box
// raised while the program's window isn't focused), else none (before any window shows).
QWidget* BoxParent() {
    if (QWidget* active = QApplication::activeWindow()) return active->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

QString BoxTitle() {
    return app_name.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(app_name);
}

void Show(QMessageBox::Icon icon, const QString& text, const QString& informative = QString()) {
    if (Sink()) {
        Sink()(informative.isEmpty() ? text : text + "\n\n" + informative);
        return;
    }
    QMessageBox box(icon, BoxTitle(), text, QMessageBox::Ok, BoxParent());
    // Plain: failure messages quote outside text (host names, replies, door names).
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel")) label->setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace

bool AskQuestion(const QString& text, const QString& accept, const QString& reject) {
    QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::NoButton, BoxParent());
    box.setTextFormat(Qt::PlainText);  // the text quotes stored names
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void ShowMessage(const QString& text) { Show(QMessageBox::Information, text); }

void ShowError(const QString& text) { Show(QMessageBox::Warning, text); }

void ShowError(const QString& text, const QString& informative) { Show(QMessageBox::Warning, text, informative); }

MessageSink SetMessageSink(MessageSink sink) { return std::exchange(Sink(), std::move(sink)); }

void ReportUnhandledException(const std::exception& e) { ShowError(QString::fromUtf8(e.what())); }

void ReportUnknownException() { ShowError(QStringLiteral("Unknown error")); }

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
