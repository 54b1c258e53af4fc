// The door button on its own (offscreen): a name cut to fit with the whole name in the tool tip,
// Enter and keypad Enter pressing it like Space, the delivered look for a moment, and a focus
// frame that shows.

#include "door_opener/window/DoorButton.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A shown window holding one door button of a fixed width, with the panel's font.
struct TButtonWindow {
    QWidget window;
    TDoorButton* button;
    explicit TButtonWindow(int width, int height = 35) : button(new TDoorButton(&window)) {
        QFont font = button->font();
        font.setPixelSize(20);
        font.setBold(true);
        button->setFont(font);
        button->setFixedSize(width, height);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

// The number of pixels of `color` on the line `inset` pixels inside the button's edge.
int PixelsOnFrameLine(TDoorButton* button, const QColor& color, int inset) {
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int x = inset + 4; x < image.width() - inset - 4; ++x)
        if (image.pixelColor(x, inset) == color) ++count;
    return count;
}
}  // namespace

class DoorButtonTest : public QObject {
    Q_OBJECT

private slots:
    void aNameTooLongIsCutWithDotsAndShownWholeInTheToolTip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "Main entrance" << 400 << false;
        QTest::newRow("too long") << "Main entrance of the north warehouse, loading bay 3" << 200 << true;
        QTest::newRow("ampersand kept") << "Goods & deliveries gate number twelve" << 200 << true;
        // A cut never leaves half of a character that takes two UTF-16 units.
        QTest::newRow("wide characters") << QString::fromUtf8("\xF0\x9D\x94\xB8").repeated(12)  // U+1D538, in DejaVu Sans
                                         << 90 << true;
    }
    void aNameTooLongIsCutWithDotsAndShownWholeInTheToolTip() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(bool, cut);
        TButtonWindow w(width);
        w.button->SetCaption(name);
        QCOMPARE(w.button->Caption(), name);
        QString shown = w.button->text();
        shown.replace("&&", "&");  // what the button draws
        if (!cut) {
            QCOMPARE(shown, name);
            QVERIFY(w.button->toolTip().isEmpty());
            return;
        }
        QVERIFY2(shown.endsWith("...") && shown.size() > 3, qPrintable(shown));
        const QString head = shown.chopped(3);
        QVERIFY(name.startsWith(head));
        QVERIFY(head.isEmpty() || !head.back().isHighSurrogate());
        QCOMPARE(w.button->toolTip(), name);
        QVERIFY(QFontMetrics(w.button->font()).horizontalAdvance(shown) < width);

        // Given room, the whole name comes back and the tool tip goes.
        w.button->setFixedWidth(2000);
        QTRY_COMPARE(w.button->text().replace("&&", "&"), name);
        QVERIFY(w.button->toolTip().isEmpty());
    }

    void enterPressesTheButtonAsSpaceDoes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false << 1;
        QTest::newRow("Enter held down") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 0;
        QTest::newRow("another key") << int(Qt::Key_A) << int(Qt::NoModifier) << false << 0;
    }
    void enterPressesTheButtonAsSpaceDoes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(int, clicks);
        TButtonWindow w(300);
        w.button->SetCaption("Door");
        w.button->setFocus();
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        if (autoRepeat) {
            // The repeats of a key held down; its first press was taken by whatever had focus.
            for (int i = 0; i < 3; ++i) {
                QKeyEvent press(QEvent::KeyPress, key, mods, QString(), true);
                QApplication::sendEvent(w.button, &press);
            }
        } else {
            QTest::keyClick(w.button, Qt::Key(key), mods);
        }
        QCOMPARE(clicked.count(), clicks);

        w.button->setEnabled(false);
        QTest::keyClick(w.button, Qt::Key(key), mods);
        QCOMPARE(clicked.count(), clicks);
    }

    void theDeliveredLookLastsItsTimeThenGoes() {
        TButtonWindow w(400);
        w.button->SetCaption("Main entrance");
        const QColor face = w.button->palette().color(QPalette::Button);
        QElapsedTimer sinceShown;  // started first: the look can't last longer than this has run
        sinceShown.start();
        w.button->ShowConfirmation(300);
        QVERIFY(w.button->Confirming());
        QVERIFY(!w.button->icon().isNull());
        QVERIFY(w.button->palette().color(QPalette::Button) != face);
        QCOMPARE(w.button->text(), QString("Main entrance"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.button->Confirming(), 10000);
        // Its time, less the 5 % early that Qt's default timers may fire.
        QVERIFY2(sinceShown.elapsed() >= 285, qPrintable(QString::number(sinceShown.elapsed())));
        QVERIFY(w.button->icon().isNull());
        QCOMPARE(w.button->palette().color(QPalette::Button), face);
    }

    void keyboardFocusDrawsAFrameInTheHighlightColour() {
        QWidget window;
        auto* first = new TDoorButton(&window);
        auto* second = new TDoorButton(&window);
        first->SetCaption("Gate");
        second->SetCaption("Garage");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        for (TDoorButton* b : {first, second}) b->setFixedSize(300, 35);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        const QColor highlight = second->palette().color(QPalette::Highlight);
        QCOMPARE(PixelsOnFrameLine(second, highlight, 3), 0);
        QTest::keyClick(&window, Qt::Key_Tab);  // the keyboard moves the focus
        QTRY_VERIFY(second->hasFocus());
        QVERIFY2(PixelsOnFrameLine(second, highlight, 3) > 200, "a solid line along the top");
    }
};

QTEST_MAIN(DoorButtonTest)
#include "DoorButton_test.moc"
