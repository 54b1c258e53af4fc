#pragma once
// The one seam through which every message box of the program goes, and the toolkit's default
// error report. Tests install a sink that records the text instead of showing a modal box.

#include "platform/base/ScopedSeam.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

using MessageSink = std::function<void(const QString& text)>;

// Shows `text` in a modal box, or hands it to the installed sink. The box is titled with the
// program's display name (app_name) and centred on the active window, or on the program's
// visible window when none is active. ShowMessage carries the information icon, ShowError (every
// failure reported to the operator) the warning icon. The text is shown as it is.
void ShowMessage(const QString& text);
void ShowError(const QString& text);
// Asks `text` in a modal box with the question icon and two buttons, `accept` and `reject`. The
// reject button is the default (Enter) and Escape's, so a second Enter can't accept by accident;
// true only when the accept button was pressed. Never goes to the message sink: tests answer the
// real box.
bool AskQuestion(const QString& text, const QString& accept, const QString& reject);
// A failure with what it concerns (which door, which file) below the message, as the box's
// informative text; a sink receives both, a blank line apart.
void ShowError(const QString& text, const QString& informative);
// An empty sink restores the modal box. Returns the sink it replaces.
MessageSink SetMessageSink(MessageSink sink);

// Tests: every message goes to `sink` for this object's lifetime, as before afterwards.
class ScopedMessageSink : public ScopedSeam<MessageSink> {
public:
    explicit ScopedMessageSink(MessageSink sink) : ScopedSeam(&SetMessageSink, std::move(sink)) {}
};

// The default error report: the failure's message in a warning box; the program carries on.
void ReportUnhandledException(const std::exception& e);
void ReportUnknownException();

// Wraps a handler so that an exception it lets escape is reported instead of crossing the event
// loop. Connect every control event through it.
template <class F>
auto Guarded(F handler) {
    return [handler = std::move(handler)](auto&&... args) {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            ReportUnhandledException(e);
        } catch (...) {
            ReportUnknownException();
        }
    };
}

// The application object: reports any exception that escapes an event handler instead of letting
// it cross the event loop.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
