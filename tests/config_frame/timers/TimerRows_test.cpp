// The timer rows: minutes of the day read, defaulted, raised to the minimum and stored.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "platform/base/Exception.h"
#include "tests/config_frame/support/HostedFrame.h"
#include "tests/support/TempHive.h"

#include <QCheckBox>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {
const std::string kStart = "job-timer-periodically-start-time";
const std::string kRepeat = "job-timer-periodically-repetitions";
const std::string kFreq = "job-timer-repeatedly-frequency";

bool Exists(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}
int ReadInt(const std::string& name) { return TAPIRegistry::GetInteger(registry_folder, name); }

QTimeEdit* EditFor(TListBoxItem* row, const std::string& name) {
    for (QTimeEdit* e : row->findChildren<QTimeEdit*>())
        if (TagString(e) == QString::fromStdString(name)) return e;
    return nullptr;
}
}  // namespace

class TimerRowsTest : public QObject, HostedFrame {
    Q_OBJECT
    TListBoxItem* Periodic(int repH, int repM, bool enable, bool defCheck, int startH, int startM,
                           const std::string& descr = "Nightly job") {
        frame_->TimerPeriodically_Afegir("job", descr, repH, repM, enable, "job-enabled", defCheck,
                                         startH, startM);
        return frame_->lbiSettings.back();
    }

private slots:
    void initTestCase() { BeginSuite(); }
    void init() { BeginTest(); }
    void cleanup() {
        EndTest();
        QVERIFY(messages_.isEmpty());
    }

    void storedStartTime_data() {
        QTest::addColumn<int>("stored");  // -1000: nothing stored
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<int>("storedAfter");
        QTest::newRow("nothing stored: default 8:30") << -1000 << QTime(8, 30) << 510;
        QTest::newRow("midnight kept") << 0 << QTime(0, 0) << 0;
        QTest::newRow("1439 is 23:59") << 1439 << QTime(23, 59) << 1439;
        QTest::newRow("1440 replaced by default") << 1440 << QTime(8, 30) << 510;
        QTest::newRow("negative replaced by default") << -1 << QTime(8, 30) << 510;
    }
    void storedStartTime() {
        QFETCH(int, stored);
        QFETCH(QTime, shown);
        QFETCH(int, storedAfter);
        if (stored != -1000) TAPIRegistry::SetInteger(registry_folder, kStart, stored);
        TListBoxItem* row = Periodic(1, 0, false, false, 8, 30);
        QCOMPARE(EditFor(row, kStart)->time(), shown);
        QCOMPARE(ReadInt(kStart), storedAfter);
    }

    void textStoredInsteadOfMinutes() {
        TAPIRegistry::SetString(registry_folder, kStart, "510");
        TListBoxItem* row = Periodic(1, 0, false, false, 6, 0);
        QCOMPARE(EditFor(row, kStart)->time(), QTime(6, 0));
        QCOMPARE(ReadInt(kStart), 360);
    }

    void midnightDefaultsAreStored_data() {
        QTest::addColumn<bool>("repeatedly");
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<int>("stored");
        QTest::newRow("start time 00:00 stored as 0") << false << QTime(0, 0) << 0;
        QTest::newRow("frequency 00:00 raised to 00:01") << true << QTime(0, 1) << 1;
    }
    void midnightDefaultsAreStored() {
        QFETCH(bool, repeatedly);
        QFETCH(QTime, shown);
        QFETCH(int, stored);
        if (repeatedly) {
            frame_->TimerRepeatedly_Afegir("job", "Poll", 0, 0);
            QCOMPARE(EditFor(frame_->lbiSettings.back(), kFreq)->time(), shown);
            QCOMPARE(ReadInt(kFreq), stored);
        } else {
            TListBoxItem* row = Periodic(0, 0, false, false, 0, 0);
            QCOMPARE(EditFor(row, kStart)->time(), shown);
            QCOMPARE(ReadInt(kStart), stored);
            QCOMPARE(EditFor(row, kRepeat)->time(), QTime(0, 1));
            QCOMPARE(ReadInt(kRepeat), 1);
        }
    }

    void changesStoredAndRaisedToMinimum_data() {
        QTest::addColumn<QTime>("set");
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<int>("stored");
        QTest::newRow("2:15") << QTime(2, 15) << QTime(2, 15) << 135;
        QTest::newRow("seconds ignored") << QTime(1, 2, 59) << QTime(1, 2, 59) << 62;
        QTest::newRow("zero raised to the minimum") << QTime(0, 0) << QTime(0, 1) << 1;
    }
    void changesStoredAndRaisedToMinimum() {
        QFETCH(QTime, set);
        QFETCH(QTime, shown);
        QFETCH(int, stored);
        TListBoxItem* row = Periodic(1, 0, false, false, 8, 30);
        QTimeEdit* repeat = EditFor(row, kRepeat);
        repeat->setTime(set);
        QCOMPARE(repeat->time().toString("HH:mm"), shown.toString("HH:mm"));
        QCOMPARE(ReadInt(kRepeat), stored);
    }

    void enableOption_data() {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("defCheck");
        QTest::newRow("no option") << false << true;
        QTest::newRow("option, default on") << true << true;
        QTest::newRow("option, default off") << true << false;
    }
    void enableOption() {
        QFETCH(bool, enable);
        QFETCH(bool, defCheck);
        TListBoxItem* row = Periodic(1, 0, enable, defCheck, 8, 30);
        auto boxes = row->findChildren<QCheckBox*>();
        QCOMPARE(boxes.size(), enable ? 1 : 0);
        QCOMPARE(Exists("job-enabled"), enable);  // the caller's name, no prefix
        if (!enable) return;
        QCOMPARE(boxes.front()->text(), QString("Enable"));
        QCOMPARE(boxes.front()->geometry(), QRect(250, 40, 105, 22));
        QCOMPARE(TAPIRegistry::GetBoolExcept(registry_folder, "job-enabled"), defCheck);
        boxes.front()->click();
        QCOMPARE(TAPIRegistry::GetBoolExcept(registry_folder, "job-enabled"), !defCheck);
    }

    void rebuildRewritesOnlyTheDescriptions() {
        Periodic(1, 0, false, false, 8, 30, "First");
        frame_->TimerRepeatedly_Afegir("job", "Poll one", 0, 5);
        EditFor(frame_->lbiSettings[0], kStart)->setTime(QTime(9, 0));
        EditFor(frame_->lbiSettings[1], kFreq)->setTime(QTime(0, 7));

        NewFrame();
        Periodic(2, 0, false, false, 4, 0, "Second");
        frame_->TimerRepeatedly_Afegir("job", "Poll two", 0, 30);
        QCOMPARE(ReadInt(kStart), 540);
        QCOMPARE(ReadInt(kRepeat), 60);
        QCOMPARE(ReadInt(kFreq), 7);
        QCOMPARE(TAPIRegistry::GetString(registry_folder, "job-timer-periodically-descripcio"),
                 std::string("Second"));
        QCOMPARE(TAPIRegistry::GetString(registry_folder, "job-timer-repeatedly-descripcio"),
                 std::string("Poll two"));
    }

    void rowLayout() {
        TListBoxItem* row = Periodic(1, 0, true, false, 8, 30);
        QCOMPARE(row->ItemHeight(), 76);
        QCOMPARE(EditFor(row, kStart)->geometry(), QRect(16, 40, 105, 22));
        QCOMPARE(EditFor(row, kRepeat)->geometry(), QRect(128, 40, 105, 22));
        QCOMPARE(Tag(EditFor(row, kRepeat)), 1);
    }

    void impossibleDefaultFailsTheBuilder() {
        const std::size_t rows = frame_->lbiSettings.size();
        QVERIFY_THROWS_EXCEPTION(Exception, frame_->TimerRepeatedly_Afegir("job", "Bad", 25, 0));
        QCOMPARE(frame_->lbiSettings.size(), rows);
        QVERIFY(!Exists(kFreq));
    }
};

QTEST_MAIN(TimerRowsTest)
#include "TimerRows_test.moc"
