// The door opener's speed goals, on the real window (offscreen) and a private settings hive:
//   press to bytes on loopback: the 100 ms timer plus at most 2 ms;
//   start-up to the first shown window with 200 doors against a bare Qt window with 200 buttons,
//   within one process from the window's construction (BM_WindowStartup; whole processes are
//   timed by bench/startup);
//   opening the editor on 500 doors against building the door panel for them, switching between
//   the two pages at 5,000 doors, scroll steps of the editor timed in the event loop, and the first
//   open of an imported list against a later one (printed before the benchmarks run).

#include "BareWindow.h"
#include "bench/support/PairedRuns.h"
#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/TFMain.h"
#include "platform/registry/Registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

// A private hive with `doors` doors, all pointing at `ip`. Replaces the previous one.
class BenchHive {
public:
    explicit BenchHive(int doors, const std::string& ip = "127.43.0.1") {
        qputenv("BS2_REGISTRY", QByteArray::fromStdString(dir_.filePath("hkcu.db").toStdString()));
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x");
        TAPIRegistry reg(registry_folder, true);
        for (int n = 0; n < doors; ++n) {
            reg.WriteString(DoorIpValueName(n), ip);
            reg.WriteString(DoorNameValueName(n), "Door " + std::to_string(n));
            reg.WriteInteger(DoorRelayValueName(n), 1);
            reg.WriteInteger(DoorOpenTimeValueName(n), 10);
        }
    }

private:
    QTemporaryDir dir_;
};

// Lets the window finish showing: exposed, laid out and painted.
void SettleShown(QWidget* w) {
    if (!QTest::qWaitForWindowExposed(w)) std::abort();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A door controller on its own thread: accepts one connection per press and notes when the
// whole command has arrived.
class TimingController {
public:
    TimingController() : acceptor_(io_, {asio::ip::make_address("127.43.0.1"), 65442}) {
        thread_ = std::thread([this] { Run(); });
    }
    ~TimingController() {
        stop_ = true;
        // Wake the blocking accept.
        asio::ip::tcp::socket s(io_);
        boost::system::error_code ec;
        s.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    // 0 until the current press's bytes are all there.
    Clock::time_point::rep ArrivedAt() const { return arrived_.load(); }
    void Reset() { arrived_ = 0; }

private:
    void Run() {
        while (!stop_) {
            asio::ip::tcp::socket peer(io_);
            boost::system::error_code ec;
            acceptor_.accept(peer, ec);
            if (ec || stop_) break;
            std::size_t got = 0;
            char buf[512];
            for (;;) {
                const std::size_t n = peer.read_some(asio::buffer(buf), ec);
                if (ec) break;
                got += n;
                if (got >= 100) arrived_ = Clock::now().time_since_epoch().count();
            }
        }
    }
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::time_point::rep> arrived_{0};
};

void BM_PressToBytes(benchmark::State& state) {
    BenchHive hive(1);
    TimingController controller;
    TFMain w;
    w.show();
    SettleShown(&w);
    QPushButton* button = w.LB_App->ItemByIndex(0)->findChild<QPushButton*>();
    double worst = 0;
    for (auto _ : state) {
        controller.Reset();
        const auto start = Clock::now();
        button->click();
        while (controller.ArrivedAt() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (Clock::now() - start > std::chrono::seconds(5)) {
                state.SkipWithError("the command never arrived");
                break;
            }
        }
        const auto arrived = Clock::time_point(Clock::duration(controller.ArrivedAt()));
        const double seconds = std::chrono::duration<double>(arrived - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        // Let the disconnect finish before the next press.
        QTest::qWait(20);
    }
    state.counters["worst_ms"] = worst * 1e3;
    w.close();
}
BENCHMARK(BM_PressToBytes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

// Both windows in the same run, alternately, so the machine's state weighs on both alike.
void BM_WindowStartup(benchmark::State& state) {
    BenchHive hive(200);
    double door = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto w = std::make_unique<TFMain>();
        w->show();
        SettleShown(w.get());
        auto t1 = Clock::now();
        door += std::chrono::duration<double>(t1 - t0).count();
        state.PauseTiming();
        if (w->LB_App->Count() != 200) state.SkipWithError("the panel doesn't show 200 doors");
        w->close();
        w.reset();
        state.ResumeTiming();

        t0 = Clock::now();
        auto b = BareWindow(200);
        b->show();
        SettleShown(b.get());
        t1 = Clock::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        state.PauseTiming();
        b.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["door_ms"] = door / n * 1e3;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = door / bare;
}
BENCHMARK(BM_WindowStartup)->Unit(benchmark::kMillisecond)->Iterations(20);

// Whether the editor's view shows a made, filled row wherever a door is: the open did all it
// needs for what the operator sees, nothing being left for later. Checked after each timed open;
// the run stops when it isn't so.
bool EditorViewFilled(const TFMain& w) {
    const TDoorRowList* list = w.LB_Settings;
    if (!list->isVisible()) return false;
    const int top = list->verticalScrollBar()->value();
    const int bottom = top + list->viewport()->height() - 1;
    for (int i = top / TFMain::kDoorRowHeight; i <= bottom / TFMain::kDoorRowHeight && i < list->Count(); ++i) {
        const TListBoxItem* row = list->ItemByIndex(i);
        if (!row || !row->isVisible() || !row->findChild<QLineEdit*>(TFMain::kRowEditIP)) return false;
    }
    return true;
}

// Opening the editor on 500 doors (its page shown and painted) against building the door panel
// for the same 500 doors, alternately: at most 2x.
void PairedEditorAgainstPanel() {
    BenchHive hive(500);
    TFMain w;
    w.show();
    SettleShown(&w);
    const bench::PairedResult r = bench::RunInTurn(
        15,
        [&] {
            const double seconds = bench::TimeOnce([&] {
                w.VisualitzaSettings(&w);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            });
            if (!EditorViewFilled(w)) std::abort();
            return seconds;
        },
        [&] {
            return bench::TimeOnce([&] {
                w.VisualitzaAplicacio(&w);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            });
        });
    if (w.LB_Settings->Count() != 500 || w.LB_App->Count() != 500) std::abort();
    bench::ReportPaired("open the editor, 500 doors vs build the door panel", r, 2.0, "ms", 1e3);
    w.close();
}

// Switching between the panel and the editor at 5,000 doors, each way shown and painted: each at
// most 10 ms (the two ways alternate, as the operator switches).
void PageSwitches() {
    BenchHive hive(5000);
    TFMain w;
    w.show();
    SettleShown(&w);
    const auto switchTo = [&w](void (TFMain::*show)(QObject*)) {
        return bench::TimeOnce([&] {
            (w.*show)(&w);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        });
    };
    switchTo(&TFMain::VisualitzaSettings);  // the first open stores nothing here: all are stored
    switchTo(&TFMain::VisualitzaAplicacio);
    const bench::PairedResult r = bench::RunInTurn(
        21,
        [&] {
            const double seconds = switchTo(&TFMain::VisualitzaSettings);
            if (!EditorViewFilled(w)) std::abort();
            return seconds;
        },
        [&] { return switchTo(&TFMain::VisualitzaAplicacio); });
    if (w.LB_Settings->Count() != 5000 || w.LB_App->Count() != 5000) std::abort();
    bench::ReportBound("panel to editor, 5,000 doors", r.subject, 10, "ms", 1e3);
    bench::ReportBound("editor to panel, 5,000 doors", r.yardstick, 10, "ms", 1e3);
    w.close();
}

// Scrolling the editor, each step timed inside the program's own event loop: from the step (a
// wheel turn, a page, a jump to a far place) to the end of the paint pass that shows it, the loop
// then going on as it would (rows freed far from the view really deleted, deferred deletes run).
// Goal: p95 at most 16 ms (a frame) for each kind of step, at 500 and 5,000 doors.
void ScrollSteps(int doors) {
    BenchHive hive(doors);
    TFMain w;
    w.show();
    SettleShown(&w);
    w.VisualitzaSettings(&w);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    TDoorRowList* list = w.LB_Settings;
    QScrollBar* bar = list->verticalScrollBar();
    QWidget* viewport = list->viewport();

    // Ends the step at the first paint after it, once that paint pass is through.
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool waiting = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (waiting && event->type() == QEvent::Paint && watched->isWidgetType()) {
                waiting = false;
                QTimer::singleShot(0, this, [this] { painted(); });
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);

    enum class Step { Wheel, Page, Jump };
    constexpr int kSteps = 150;
    bool met = true;
    for (const Step kind : {Step::Wheel, Step::Page, Step::Jump}) {
        std::vector<double> times;
        std::mt19937 jumps(7);
        int direction = 1;
        Clock::time_point start;
        QEventLoop loop;
        const auto step = [&] {
            if (static_cast<int>(times.size()) == kSteps) {
                loop.quit();
                return;
            }
            // Turn at either end, so every step moves the view.
            if ((direction > 0 && bar->value() == bar->maximum()) || (direction < 0 && bar->value() == 0))
                direction = -direction;
            watch.waiting = true;
            start = Clock::now();
            switch (kind) {
                case Step::Wheel: {
                    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
                    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * direction),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QCoreApplication::sendEvent(viewport, &wheel);
                    break;
                }
                case Step::Page:
                    bar->triggerAction(direction > 0 ? QAbstractSlider::SliderPageStepAdd
                                                     : QAbstractSlider::SliderPageStepSub);
                    break;
                case Step::Jump: {
                    int to = bar->value();
                    while (std::abs(to - bar->value()) < 4 * bar->pageStep())  // far: beyond the rows kept
                        to = std::uniform_int_distribution<int>(0, bar->maximum())(jumps);
                    bar->setValue(to);
                    break;
                }
            }
        };
        watch.painted = [&] {
            times.push_back(bench::SecondsSince(start));
            step();
        };
        QTimer::singleShot(0, &loop, step);
        QTimer::singleShot(60000, &loop, [&] { loop.quit(); });  // a step that never paints
        loop.exec();
        const char* name = kind == Step::Wheel ? "wheel" : kind == Step::Page ? "page" : "far jump";
        met &= bench::ReportP95Bound("editor scroll, " + std::string(name) + " steps, " + std::to_string(doors) +
                                         " doors, to painted",
                                     times, 16, "ms", 1e3);
        // The rows far from the view were freed, not left to pile up.
        const auto made = list->findChildren<TListBoxItem*>().size();
        const int screen = viewport->height() / TFMain::kDoorRowHeight + 1;
        if (made > static_cast<qsizetype>(8 * screen)) {
            std::fprintf(stderr, "%lld rows made after the %s steps, a screen is %d\n", static_cast<long long>(made),
                         name, screen);
            std::abort();
        }
        watch.waiting = false;
    }
    qApp->removeEventFilter(&watch);
    w.close();
    (void)met;
}

// An imported list (IP and name only): the editor's first open stores every door's relay and
// opening time; later opens find them stored. Each round a fresh list, its first open then a
// later one: the first at most 1.2x the later.
void PairedFirstAgainstLaterEditorOpen() {
    std::vector<double> first, later;
    for (int round = 0; round < 12; ++round) {
        BenchHive hive(0);
        {
            RegistryTransaction tx;
            TAPIRegistry reg(registry_folder, true);
            for (int n = 0; n < 500; ++n) {
                reg.WriteString(DoorIpValueName(n), "127.43.0.1");
                reg.WriteString(DoorNameValueName(n), "Door " + std::to_string(n));
            }
            tx.Commit();
        }
        TFMain w;
        w.show();
        SettleShown(&w);
        const auto open = [&w] {
            const double seconds = bench::TimeOnce([&w] {
                w.VisualitzaSettings(&w);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            });
            if (!EditorViewFilled(w)) std::abort();
            return seconds;
        };
        first.push_back(open());
        w.VisualitzaAplicacio(&w);
        QCoreApplication::processEvents();
        later.push_back(open());
        w.close();
    }
    bench::PairedResult r;
    r.subject = first;
    r.yardstick = later;
    bench::ReportPaired("first editor open of an imported list vs a later open", r, 1.2, "ms", 1e3);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // A message box would stop the run: print the text instead.
    SetMessageSink([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    PairedEditorAgainstPanel();
    PageSwitches();
    ScrollSteps(500);
    ScrollSteps(5000);
    PairedFirstAgainstLaterEditorOpen();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
