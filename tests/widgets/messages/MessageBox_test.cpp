// The message boxes as the operator sees them (real modal boxes, offscreen): the program's name
// as title, the icon by kind, the text exactly as given, and the box centred on the window.

#include "app/Parameters.h"
#include "widgets/MessageSeam.h"

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
// What a box showed; filled by Capture while the box is up, which then closes it.
struct TShownBox {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QRect frame;
};

TShownBox Capture(const std::function<void()>& show) {
    TShownBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {true, box->windowTitle(), box->text(), box->textFormat(), box->icon(), box->parentWidget(),
                box->frameGeometry()};
        box->accept();
    });
    show();
    return seen;
}

int Distance(QPoint a, QPoint b) { return (a - b).manhattanLength(); }
}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Door Opener Configuration >>");
        QApplication::setApplicationDisplayName("ormel-door-opener");  // what the old title was
    }

    void theBoxIsTitledCentredAndIconedByKind_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("connection error") << true << "CONNECTION ERROR! Connection refused by 127.0.0.1:65442"
                                          << int(QMessageBox::Warning);
        QTest::newRow("configuration error") << true << "Error on configuration parameters: Failed to get data for 'x'"
                                             << int(QMessageBox::Warning);
        QTest::newRow("insertion error") << true << "NewOmrelDoor: Failed to set data for 'App_Ormel_IP_3'"
                                         << int(QMessageBox::Warning);
        QTest::newRow("deletion error") << true << "DelOmrelDoor: Failed to set data for 'App_Ormel_IP_1'"
                                        << int(QMessageBox::Warning);
        // Outside text (a door's host name) that looks like markup is shown as typed.
        QTest::newRow("markup stays text") << true << "CONNECTION ERROR! Invalid host name '<b>door</b>'"
                                           << int(QMessageBox::Warning);
        QTest::newRow("information") << false << "Nothing to report" << int(QMessageBox::Information);
    }
    void theBoxIsTitledCentredAndIconedByKind() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QWidget window;
        window.setGeometry(40, 30, 500, 420);  // well away from the screen's centre
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const TShownBox seen = Capture([&] { error ? ShowError(text) : ShowMessage(text); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QString("Ormel Door Opener"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.parent, &window);
        QVERIFY2(Distance(seen.frame.center(), window.frameGeometry().center()) <= 4,
                 qPrintable(QString("box centre %1,%2, window centre %3,%4")
                                .arg(seen.frame.center().x()).arg(seen.frame.center().y())
                                .arg(window.frameGeometry().center().x()).arg(window.frameGeometry().center().y())));
    }

    // The default error report of a failure nobody caught is a warning too.
    void anUncaughtFailureIsReportedWithTheWarningIcon() {
        QWidget window;
        window.show();
        const TShownBox seen = Capture([] { ReportUnhandledException(std::runtime_error("Could not send to 127.0.0.1:65442")); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QString("Could not send to 127.0.0.1:65442"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.title, QString("Ormel Door Opener"));
    }

    // Before any window shows (the frame's start-up failure), the box has no window to sit on.
    void withoutAWindowTheBoxStandsAlone() {
        const TShownBox seen = Capture([] { ShowError("\"Ormel Door Opener\" must be executed as Administrator !"); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.parent, nullptr);
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBox_test.moc"
