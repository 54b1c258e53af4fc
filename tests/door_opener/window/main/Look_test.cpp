// The window in any palette and font: the pictures follow the palette's lightness (also when it
// changes while the window is open), the header keeps its red, and a larger font widens the
// editor row's fields so that its texts still fit, the default font keeping the row as laid out.

#include "widgets/TListBox.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {
QPalette LightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, Qt::black);
    return p;
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    return p;
}

// The application's palette or font for this object's lifetime.
class ScopedPalette {
public:
    explicit ScopedPalette(const QPalette& palette) : old_(QApplication::palette()) { QApplication::setPalette(palette); }
    ~ScopedPalette() { QApplication::setPalette(old_); }

private:
    QPalette old_;
};
class ScopedFontPixels {
public:
    explicit ScopedFontPixels(int pixels) : old_(QApplication::font()) {
        QFont font = old_;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
    }
    ~ScopedFontPixels() { QApplication::setFont(old_); }

private:
    QFont old_;
};

// How far the picture's solid pixels lie from the background in lightness (0-255), at least.
int Contrast(const QIcon& icon, const QColor& background) {
    const QImage image = icon.pixmap(64, 64).toImage();
    int least = 255;
    bool any = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250) continue;  // the edges, blended
            any = true;
            least = std::min(least, std::abs(c.lightness() - background.lightness()));
        }
    return any ? least : -1;
}

}  // namespace

class LookTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void theGearStandsOutOfAnyPalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("changedWhileOpen");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark, switched on while open") << true << true;
    }
    void theGearStandsOutOfAnyPalette() {
        QFETCH(bool, dark);
        QFETCH(bool, changedWhileOpen);
        StoreDoor(0, "127.0.0.1", "Gate", 0, 10);
        std::optional<ScopedPalette> palette;
        if (!changedWhileOpen) palette.emplace(dark ? DarkPalette() : LightPalette());
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        if (changedWhileOpen) {
            palette.emplace(DarkPalette());
            QTest::qWait(0);
        }
        const QColor background = w->palette().color(QPalette::Window);
        QCOMPARE(background, (dark ? DarkPalette() : LightPalette()).color(QPalette::Window));
        const int gear = Contrast(w->imgConfig->icon(), background);
        QVERIFY2(gear >= 90, qPrintable(QString("the gear is %1 from the background").arg(gear)));
        // The row buttons' discs: their rims, light on dark, set them off too.
        auto* add = qobject_cast<QToolButton*>(RowControl(*w, 0, TFMain::kRowBtnAdd));
        QVERIFY(add);
        const QImage disc = add->icon().pixmap(64, 64).toImage();
        const QColor rim = disc.pixelColor(32, 4);
        QVERIFY2(std::abs(rim.lightness() - background.lightness()) >= 40, qPrintable(rim.name()));
        // The header keeps its red.
        QCOMPARE(w->L_aplicacio_header->palette().color(QPalette::WindowText), QColor(Qt::red));
        w->close();
    }

    // At the default font of 12 pixels the row is as laid out; at a larger one its fields grow so
    // that a name such as "Main entrance" shows whole on the try button and the name's prompt fits.
    void theRowsFieldsGrowWithTheFont_data() {
        QTest::addColumn<int>("pixels");
        QTest::newRow("default, 12 pixels") << 12;
        QTest::newRow("14 pixels") << 14;
        QTest::newRow("17 pixels") << 17;
    }
    void theRowsFieldsGrowWithTheFont() {
        QFETCH(int, pixels);
        const ScopedFontPixels font(pixels);
        StoreDoor(0, "127.0.0.1", "Main entrance", 0, 10);
        StoreDoor(1, "127.0.0.2", "", 0, 10);
        auto w = OpenWindow();
        w->resize(900, 500);
        w->VisualitzaSettings(w.get());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto geometry = [&](int row, const char* name) { return RowControl(*w, row, name)->geometry(); };
        if (pixels == 12) {
            QCOMPARE(geometry(0, TFMain::kRowEditIP), QRect(25, 6, 100, 23));
            QCOMPARE(geometry(0, TFMain::kRowBtnOpen), QRect(135, 6, 100, 23));
            QCOMPARE(geometry(0, TFMain::kRowEditName), QRect(245, 6, 100, 23));
            QCOMPARE(geometry(0, TFMain::kRowCBRelay), QRect(355, 6, 40, 23));
            QCOMPARE(geometry(0, TFMain::kRowEditOpenTime), QRect(405, 6, 50, 23));
        }
        auto* open = qobject_cast<TDoorButton*>(RowControl(*w, 0, TFMain::kRowBtnOpen));
        // Which face the platform gave and what the name needs in it say why a name shows cut.
        auto cutName = [&] {
            return QString("the button (%1 wide) shows \"%2\"; the name needs %3 px in %4 at %5 px")
                .arg(open->width())
                .arg(open->text())
                .arg(open->fontMetrics().horizontalAdvance(open->Caption()))
                .arg(QFontInfo(open->font()).family())
                .arg(QFontInfo(open->font()).pixelSize());
        };
        QTRY_VERIFY2(open->text() == QString("Main entrance"), qPrintable(cutName()));
        // The name's prompt of a door without one shows whole.
        auto* name = qobject_cast<QLineEdit*>(RowControl(*w, 1, TFMain::kRowEditName));
        const int needed = name->fontMetrics().horizontalAdvance(name->placeholderText());
        QVERIFY2(needed <= name->width() - 6, qPrintable(QString("it needs %1 of %2").arg(needed).arg(name->width())));
        // Nothing overlaps: each control starts after the one before it.
        QVERIFY(geometry(0, TFMain::kRowEditIP).right() < geometry(0, TFMain::kRowBtnOpen).left());
        QVERIFY(geometry(0, TFMain::kRowBtnOpen).right() < geometry(0, TFMain::kRowEditName).left());
        QVERIFY(geometry(0, TFMain::kRowEditName).right() < geometry(0, TFMain::kRowCBRelay).left());
        QVERIFY(geometry(0, TFMain::kRowCBRelay).right() < geometry(0, TFMain::kRowEditOpenTime).left());
        QVERIFY(geometry(0, TFMain::kRowEditOpenTime).right() < geometry(0, TFMain::kRowBtnAdd).left());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(LookTest)
#include "Look_test.moc"
