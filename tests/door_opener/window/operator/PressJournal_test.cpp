// The window's presses in the press journal, on the real window (offscreen): one entry per press
// once its outcome is known, delivered, failed or cancelled at the door's question.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "widgets/TListBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {
QString TextOf(const JournalLog::Entry& entry) { return QString::fromStdString(entry.text); }
}  // namespace

class WindowPressJournalTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void aDeliveredPressIsJournalledOnceWithTheDoorAndTheProgram() {
        DoorController controller(OwnAddress(11));
        StoreDoor(0, OwnLoopbackAddress(12), "Other", 0, 10);
        StoreDoor(1, OwnLoopbackAddress(11), "Yard gate", 2, 30);
        auto w = OpenWindow();
        QTest::mouseClick(DoorButtonOnPanel(*w, 1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QTRY_COMPARE(journal_->Entries().size(), std::size_t(1));
        const JournalLog::Entry& entry = journal_->Entries()[0];
        QCOMPARE(entry.source, std::string("ormel-door-opener"));
        QCOMPARE(entry.level, JournalLevel::Notice);
        const QRegularExpression expected(
            "^door press: door=1 name=\"Yard gate\" address=" + QRegularExpression::escape(OwnAddress(11)) +
            " relay=2 open_time=30 "
            "at=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) outcome=delivered operator=\\S+ "
            "program=\"Ormel Door Opener V\\.1\\.0\\.0\"$");
        QVERIFY2(expected.match(TextOf(entry)).hasMatch(), qPrintable(TextOf(entry)));
        w->close();
    }

    void aFailedPressIsJournalledAsAWarningWithItsMessage() {
        StoreDoor(0, OwnLoopbackAddress(13), "Gate", 1, 10);  // nobody listens there
        auto w = OpenWindow();
        QTest::mouseClick(DoorButtonOnPanel(*w, 0), Qt::LeftButton);
        QCOMPARE(journal_->Entries().size(), std::size_t(1));
        const JournalLog::Entry& entry = journal_->Entries()[0];
        QCOMPARE(entry.level, JournalLevel::Warning);
        QVERIFY2(TextOf(entry).contains(" outcome=failed message=\"CONNECTION ERROR! Connection refused by " +
                                        OwnAddress(13) + ":65442\" operator="),
                 qPrintable(TextOf(entry)));
        QCOMPARE(log_->Messages().size(), 1);
        w->close();
    }

    void aPressCancelledAtTheQuestionIsJournalledAsCancelled() {
        DoorController controller(OwnAddress(14));
        StoreDoor(0, OwnLoopbackAddress(14), "Vault", 1, 10);
        TAPIRegistry::SetBool(registry_folder, DoorConfirmValueName(0), true);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) QTest::keyClick(box, Qt::Key_Escape);
        });
        QTest::mouseClick(DoorButtonOnPanel(*w, 0), Qt::LeftButton);
        QCOMPARE(journal_->Entries().size(), std::size_t(1));
        const JournalLog::Entry& entry = journal_->Entries()[0];
        QCOMPARE(entry.level, JournalLevel::Notice);
        QVERIFY2(TextOf(entry).startsWith("door press: door=0 name=Vault address=" + OwnAddress(14) +
                                          " relay=1 open_time=10 at="),
                 qPrintable(TextOf(entry)));
        QVERIFY2(TextOf(entry).contains(" outcome=cancelled operator="), qPrintable(TextOf(entry)));
        QTest::qWait(200);
        QVERIFY(controller.Sessions().empty());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(WindowPressJournalTest)
#include "PressJournal_test.moc"
