// The window as a screen reader reads it over AT-SPI, the platform's accessibility bus: on a
// private X desktop with a private D-Bus session, a script of the assistive technologies' own
// library (pyatspi) lists every control that shows on each page and fails on one without a name.

#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/desktop/DesktopTestMain.h"
#include "tests/support/desktop/XDesktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

class AtSpiNamesTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    // The script's listing of the application's controls; its exit status must be 0.
    static QStringList ListControls() {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        // The system's Python: pyatspi is a Debian package of it.
        script.start("/usr/bin/python3", {ATSPI_SCRIPT, QGuiApplication::applicationDisplayName()});
        // The script's questions are answered by this process's event loop: wait inside it.
        if (!QTest::qWaitFor([&] { return script.state() == QProcess::NotRunning; }, 60000)) {
            script.kill();
            script.waitForFinished();
            qWarning("the AT-SPI script did not finish");
            return {};
        }
        const QString output = QString::fromUtf8(script.readAll());
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            qWarning("%s", qPrintable(output));
            return {"FAILED"};
        }
        return output.split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void everyControlOfEveryPageIsNamed() {
        StoreDoor(0, "127.0.0.1", "Main entrance", 0, 10);
        StoreDoor(1, "127.0.0.2", "", 1, 20);
        auto w = std::make_unique<TFMain>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        QStringList panel = ListControls();
        QVERIFY2(!panel.contains("FAILED"), qPrintable(panel.join('\n')));
        QVERIFY2(panel.contains("push button\tMain entrance"), qPrintable(panel.join('\n')));
        QVERIFY2(panel.contains("push button\tNo door"), qPrintable(panel.join('\n')));

        w->VisualitzaSettings(w.get());
        QTest::qWait(200);
        QStringList settings = ListControls();
        QVERIFY2(!settings.contains("FAILED"), qPrintable(settings.join('\n')));
        for (const char* expected : {"push button\tSettings", "text\tIP address of Main entrance", "text\tName of door 1",
                                     "combo box\tRelay of Main entrance",
                                     "text\tOpening time of door 1, in tenths of a second",
                                     "push button\tInsert a door after Main entrance", "push button\tDelete door door 1"})
            QVERIFY2(settings.contains(expected), qPrintable(expected + QString(" is not among:\n") + settings.join('\n')));

        w->imgConfigClick(w.get());
        QTest::qWait(200);
        const QStringList config = ListControls();
        QVERIFY2(!config.contains("FAILED"), qPrintable(config.join('\n')));
        QVERIFY(!config.isEmpty());
        w->close();
    }
};

int main(int argc, char** argv) { return RunOnTestDesktop<AtSpiNamesTest>(argc, argv, DesktopBus::Accessibility); }

#include "AtSpiNames_test.moc"
