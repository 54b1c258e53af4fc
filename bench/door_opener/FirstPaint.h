#pragma once
// The end of a start-up probe: runs the event loop until the first widget has painted and that
// paint has been flushed, then prints "shown N rss_kb K cpu_us C libs L" (N: the caller's count,
// K: the process's peak resident memory so far, C: its CPU time so far, user and system, L: the
// shared libraries mapped) and returns 0. Returns 2 if nothing paints within 10 seconds.
// Header-only, Qt Widgets only, so the bare probe links nothing else.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

// The shared libraries this process has mapped: the distinct files whose name holds ".so".
inline int MappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) files.insert(line.substr(path));
    }
    return static_cast<int>(files.size());
}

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
    const long cpuMicros = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                           usage.ru_stime.tv_usec;
    std::printf("shown %d rss_kb %ld cpu_us %ld libs %d\n", count, usage.ru_maxrss, cpuMicros, MappedLibraries());
    std::fflush(stdout);
    return 0;
}
