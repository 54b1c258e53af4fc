#pragma once
// The end of a start-up probe: runs the event loop until the first widget has painted and that
// paint has been flushed, then prints "shown N rss_kb K" (N: the caller's count, K: the process's
// peak resident memory so far) and returns 0. Returns 2 if nothing paints within 10 seconds.
// Header-only, Qt Widgets only, so the bare probe links nothing else.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

inline int RunUntilFirstPaint(int count) {
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
                painted = true;
                // Queued: runs once the paint pass that holds this event has been flushed.
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
    if (QCoreApplication::exec() != 0) return 2;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown %d rss_kb %ld\n", count, usage.ru_maxrss);
    std::fflush(stdout);
    return 0;
}
