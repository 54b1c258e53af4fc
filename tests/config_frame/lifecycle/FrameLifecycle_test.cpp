// The frame's start-up and shutdown on a real host window: caption, geometry restore with
// defaults and desktop clamping, geometry saving, the panels shown per case, and the
// administrator stop when the settings folder can't be opened.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "tests/support/TempHive.h"

#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <memory>
#include <optional>

namespace {
// The value names the frame keeps its geometry under. The cases loop over them to prove that
// nothing was written.
const std::string kWords[] = {"WindowState", "Left", "Top", "Width", "Height"};

// A host window with the frame embedded, as a program of the family has it.
struct Host {
    // Declared before frame because members are built in this order, and the frame's constructor
    // is handed the finished window.
    QWidget window;
    TFAppConfig* frame;
    Host() : frame(new TFAppConfig(&window)) {}
};
}  // namespace

class FrameLifecycleTest : public QObject {
    Q_OBJECT
    QStringList messages_;
    // Exit codes passed to the halt seam; empty means the frame didn't ask to stop the process.
    std::vector<int> halts_;
    std::optional<ScopedMessageSink> sink_;        // the whole suite
    std::optional<ScopedVirtualDesktop> desktop_;  // each case
    std::optional<ScopedSeam<TFAppConfig::THaltProcess>> halt_;  // each case

private slots:
    void initTestCase() {
        // The window title, the button's caption and the administrator message expected below are
        // all made from these texts.
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0",
                       ">> Door Opener Configuration >>");
        sink_.emplace([this](const QString& text) { messages_ << text; });
    }
    // Runs before every data row, so messages and exit codes of an earlier row can't leak into the
    // next.
    void init() {
        messages_.clear();
        halts_.clear();
        // A fixed desktop of 1920 by 1080 makes the clamping results independent of the screen the
        // tests run on.
        desktop_.emplace(QRect(0, 0, 1920, 1080));
        // Records the exit code in place of ending the process, which lets a failed start return
        // to the case and be checked.
        halt_.emplace(&TFAppConfig::SetHaltProcess, [this](int code) { halts_.push_back(code); });
    }
    void cleanup() {
        desktop_.reset();
        halt_.reset();
    }

    void firstRunOnEmptyFolder() {
        // Declared before the host here and in the other cases: locals are destroyed in reverse,
        // so the store outlives the window and frame that use it.
        TempHive hive;
        Host host;
        // The false leaves the BioStar 2 panel off; 550 and 605 are the width and height used when
        // none are stored.
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        QVERIFY(halts_.empty());

        QCOMPARE(host.window.windowTitle(), QString("Ormel Door Opener (V.1.0.0)"));
        QCOMPARE(host.window.geometry().size(), QSize(550, 605));
        QCOMPARE(host.window.pos(), QPoint(0, 0));
        QCOMPARE(GetWindowStateCode(&host.window), 0);
        QCOMPARE(host.frame->Btn_AccesAplicacio->text(), QString(">> Door Opener Configuration >>"));
        QVERIFY(host.frame->Btn_AccesAplicacio->isEnabled());
        QVERIFY(host.frame->gAPI != nullptr);
        // With the panel off the BioStar 2 panel isn't even built, and the service panel is empty.
        QVERIFY(host.frame->LBI_bs2_api == nullptr);
        QCOMPARE(host.frame->LB_components->Count(), 0);
        QVERIFY(host.frame->P_service->isHidden());
        QVERIFY(host.frame->P_service->findChildren<QWidget*>().isEmpty());
        QVERIFY(messages_.isEmpty());
        // Starting writes nothing.
        for (const std::string& w : kWords) {
            // Checked before Tancar, so that a value found here could only come from the start.
            TAPIRegistry reg(registry_folder, true);
            QVERIFY2(!reg.ValueExists(w), w.c_str());
        }
        host.frame->Tancar(&host.window, false);
        QVERIFY(host.frame->gAPI == nullptr);
    }

    // Each axis is judged alone: the position stays if the whole window fits between the desktop's
    // edges, else it becomes 0. With width 600, left 1320 ends exactly at 1920 and stays, while
    // 1321 ends at 1921 and is reset. Top 900 plus height 400 passes 1080.
    void storedPositionKeptOnDesktop_data() {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QRect>("stored");  // Left, Top, Width, Height
        QTest::addColumn<QPoint>("expected");
        const QRect single(0, 0, 1920, 1080);
        const QRect leftOfPrimary(-1920, 0, 3840, 1080);
        QTest::newRow("inside") << single << QRect(100, 50, 600, 400) << QPoint(100, 50);
        QTest::newRow("left 3000 past the width") << single << QRect(3000, 50, 600, 400) << QPoint(0, 50);
        QTest::newRow("right edge just fits") << single << QRect(1320, 50, 600, 400) << QPoint(1320, 50);
        QTest::newRow("right edge one past") << single << QRect(1321, 50, 600, 400) << QPoint(0, 50);
        QTest::newRow("left -50, desktop edge 0") << single << QRect(-50, 50, 600, 400) << QPoint(0, 50);
        // A negative left is valid when the desktop itself starts further left, so the test is
        // against its edge and not against 0.
        QTest::newRow("left -50, desktop edge -1920") << leftOfPrimary << QRect(-50, 50, 600, 400)
                                                      << QPoint(-50, 50);
        QTest::newRow("top past the height") << single << QRect(100, 900, 600, 400) << QPoint(100, 0);
        QTest::newRow("top above the desktop") << single << QRect(100, -10, 600, 400) << QPoint(100, 0);
        QTest::newRow("far off both ways") << single << QRect(100000, -100000, 600, 400) << QPoint(0, 0);
    }
    void storedPositionKeptOnDesktop() {
        QFETCH(QRect, desktop);
        QFETCH(QRect, stored);
        QFETCH(QPoint, expected);
        TempHive hive;
        // Replaces the desktop from init for this row; emplace destroys the old object before
        // making the new one.
        desktop_.emplace(desktop);
        // The position and size must be in the store before Inicialitzar, which reads them.
        // WindowState is left out and so counts as normal.
        TAPIRegistry::SetInteger(registry_folder, "Left", stored.x());
        TAPIRegistry::SetInteger(registry_folder, "Top", stored.y());
        TAPIRegistry::SetInteger(registry_folder, "Width", stored.width());
        TAPIRegistry::SetInteger(registry_folder, "Height", stored.height());

        Host host;
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        QCOMPARE(host.window.pos(), expected);
        QCOMPARE(host.window.frameGeometry().size(), stored.size());
    }

    // Only codes 0, 1 and 2 are taken over; others, below or above, become 0.
    void storedWindowState_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("normal") << 0 << 0;
        QTest::newRow("minimised") << 1 << 1;
        QTest::newRow("maximised") << 2 << 2;
        QTest::newRow("unknown code counts as normal") << 7 << 0;
        QTest::newRow("negative code counts as normal") << -1 << 0;
    }
    void storedWindowState() {
        QFETCH(int, stored);
        QFETCH(int, expected);
        TempHive hive;
        TAPIRegistry::SetInteger(registry_folder, "WindowState", stored);
        Host host;
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        QCOMPARE(GetWindowStateCode(&host.window), expected);
    }

    // A value of the wrong kind falls back like a missing one, each value on its own.
    void unreadableValueFallsBackAlone() {
        TempHive hive;
        // Width is stored as text where a number is expected, so it falls back to 550 although it
        // looks like 800. Height 300 and Left 40 are still used, and the missing Top becomes 0.
        TAPIRegistry::SetString(registry_folder, "Width", "800");
        TAPIRegistry::SetInteger(registry_folder, "Height", 300);
        TAPIRegistry::SetInteger(registry_folder, "Left", 40);
        Host host;
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        QCOMPARE(host.window.geometry().size(), QSize(550, 300));
        QCOMPARE(host.window.pos(), QPoint(40, 0));
    }

    void closingSavesGeometryOnlyWhenAsked_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("flag false writes nothing") << false;
        QTest::newRow("flag true writes the five values") << true;
    }
    void closingSavesGeometryOnlyWhenAsked() {
        QFETCH(bool, save);
        TempHive hive;
        Host host;
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        // Moved and resized away from the start values, so the saved numbers can only be those at
        // closing time.
        host.window.move(120, 80);
        host.window.resize(700, 500);
        host.frame->Tancar(&host.window, save);
        QVERIFY(host.frame->gAPI == nullptr);

        TAPIRegistry reg(registry_folder, true);
        if (!save) {
            // Without saving, none of the names may exist; the early return keeps the reads below
            // from asking for missing values.
            for (const std::string& w : kWords) QVERIFY2(!reg.ValueExists(w), w.c_str());
            return;
        }
        QCOMPARE(reg.ReadInteger("WindowState"), 0);
        QCOMPARE(reg.ReadInteger("Left"), 120);
        QCOMPARE(reg.ReadInteger("Top"), 80);
        QCOMPARE(reg.ReadInteger("Width"), 700);
        QCOMPARE(reg.ReadInteger("Height"), 500);
    }

    // What one session saves, the next restores.
    void savedGeometryComesBack() {
        TempHive hive;
        {
            // The inner block destroys the first host before the second starts. Both use the one
            // hive, which is all that links the two sessions.
            Host host;
            QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
            host.window.setGeometry(300, 200, 640, 480);
            host.frame->Tancar(&host.window, true);
        }
        Host host;
        // The same defaults are passed again, and the stored 640 by 480 must win over them.
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        QCOMPARE(host.window.frameGeometry(), QRect(300, 200, 640, 480));
        QCOMPARE(GetWindowStateCode(&host.window), 0);
    }

    void closingFreesTheRows() {
        TempHive hive;
        Host host;
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        // API_Panel also records the row in lbiSettings. The QPointer turns null when the row is
        // destroyed, so it can be asked safely after closing.
        QPointer<TListBoxItem> row = host.frame->API_Panel("Extra", 40);
        host.frame->LB_components->AddItem(row);
        QCOMPARE(host.frame->lbiSettings.size(), std::size_t(1));
        host.frame->Tancar(&host.window, false);
        // The row must be gone by the time Tancar returns, and the list of rows emptied with it,
        // so that no pointer to it remains there.
        QVERIFY(row.isNull());
        QVERIFY(host.frame->lbiSettings.empty());
    }

    void settingsFolderUnusable() {
#ifdef _WIN32
        QSKIP("The settings are the registry on Windows: there is no hive file to make unusable");
#endif
        TempHive hive;
        // A file that is not a hive: the store can't open the settings folder.
        const std::filesystem::path junk = hive.Dir() / "not-a-hive.db";
        std::ofstream(junk) << std::string(4096, 'x');
        qputenv("BS2_REGISTRY", QByteArray::fromStdString(junk.string()));

        Host host;
        QVERIFY(!host.frame->Inicialitzar(&host.window, false, 550, 605));
        QCOMPARE(messages_,
                 QStringList{"\"Ormel Door Opener\" must be executed as Administrator !"});
        QCOMPARE(halts_.size(), std::size_t(1));
        QVERIFY(halts_.front() != 0);
    }

    // Access control overrides the components flag: with both set, the host's row stays hidden.
    // The navigation part shows exactly when access control is off.
    void visibleParts_data() {
        QTest::addColumn<bool>("activar");
        QTest::addColumn<bool>("showComponents");
        QTest::addColumn<bool>("bs2Shown");
        QTest::addColumn<bool>("rowShown");
        QTest::addColumn<bool>("navShown");
        QTest::newRow("access control: only the BioStar 2 item") << true << false << true << false << false;
        QTest::newRow("access control, components asked") << true << true << true << false << false;
        QTest::newRow("no access control, no components") << false << false << false << false << true;
        QTest::newRow("no access control, components") << false << true << false << true << true;
    }
    void visibleParts() {
        QFETCH(bool, activar);
        QFETCH(bool, showComponents);
        QFETCH(bool, bs2Shown);
        QFETCH(bool, rowShown);
        QFETCH(bool, navShown);
        TempHive hive;
        Host host;
        // Started with the panel off, so the BioStar 2 item doesn't exist until
        // VisualitzarSettings first needs it.
        QVERIFY(host.frame->Inicialitzar(&host.window, false, 550, 605));
        TListBoxItem* row = host.frame->API_Panel("Extra", 40);
        host.frame->LB_components->AddItem(row);
        host.window.show();

        host.frame->VisualitzarSettings(activar, showComponents);
        // Built when first shown, ahead of the host's rows, with the flag the start gave it.
        QCOMPARE(host.frame->LBI_bs2_api != nullptr && !host.frame->LBI_bs2_api->isHidden(), bs2Shown);
        if (bs2Shown) {
            // The host's row was added earlier, so index 0 proves that the late item is inserted
            // in front and not appended.
            QCOMPARE(host.frame->LB_components->ItemByIndex(0), host.frame->LBI_bs2_api);
            QCOMPARE(Tag(host.frame->LBI_bs2_api), 1);
        }
        // isHidden reports the widget's own state, so this checks what was set on the row itself
        // and not whether a parent hides it.
        QCOMPARE(!row->isHidden(), rowShown);
        QCOMPARE(!host.frame->P_AccesAplicacio->isHidden(), navShown);
        QVERIFY(host.frame->P_service->isHidden());  // service_panel_enabled is false
    }
};

QTEST_MAIN(FrameLifecycleTest)
#include "FrameLifecycle_test.moc"
