// The BioStar 2 connection panel of a frame hosted with the panel on: loading the stored
// settings (and older ones), the login test's two states and what a successful test stores.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "widgets/ControlTags.h"
#include "config_frame/LocalAddresses.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "tests/config_frame/bs2panel/PanelHost.h"
#include "tests/support/TempHive.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {
// The full set a successful login test writes. firstUse() goes through it to show that opening the
// panel on an empty store writes none of them.
const char* const kBs2Values[] = {"bs2-api-protocol", "bs2-api-ip", "bs2-api-port",
                                  "bs2-api-url", "bs2-userid", "bs2-password"};
const QString kUnavailable = "BIOSTAR2 API COMMUNICATION - UNAVAILABLE";
const QString kConfirmed = "BIOSTAR2 API COMMUNICATION";

// Needed because the panel shows defaults for missing values: the port edit can read "443" while
// no port is stored.
bool Exists(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}
QString Read(const std::string& name) {
    return QString::fromStdString(TAPIRegistry::GetString(registry_folder, name));
}
void Put(const std::string& name, const QString& value) {
    TAPIRegistry::SetString(registry_folder, name, value.toStdString());
}

// Whether `text` fits the part of `edit` where it draws text: the style's contents of the edit
// without its text margins and QLineEdit's own 2-pixel gap on either side.
bool Shows(const QLineEdit* edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    return edit->fontMetrics().horizontalAdvance(text) <= contents.width() - 2 * 2;
}

// A loopback port where nothing listens: a login there is refused at once.
QString ClosedPort() {
    QTcpServer probe;
    // Port 0 asks the system for any free port. If even that fails, port 1 is used, so the caller
    // still gets a number it can put in a URL.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return "1";
    // Must be read before close(), since a server that isn't listening reports port 0.
    const QString port = QString::number(probe.serverPort());
    probe.close();
    return port;
}

}  // namespace

// Lets a data column hold a value that may be absent. It has to stand before the first addColumn()
// that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)

class Bs2PanelTest : public QObject {
    Q_OBJECT
    QStringList messages_;
    std::unique_ptr<TempHive> hive_;
    // Overrides for the whole suite, undone with the test object; the addresses for each case.
    std::optional<ScopedMessageSink> sink_;
    std::optional<ScopedVirtualDesktop> desktop_;
    std::optional<ScopedLocalAddresses> addresses_;

    // The unavailable state: red header, flag 0, only the panel, navigation disabled.
    static void VerifyUnavailable(PanelHost& host) {
        // These checks cover the whole state together, so a new control that depends on the
        // connection belongs here too. A failure returns from this helper only, and the test goes
        // on.
        QCOMPARE(host.Header(), kUnavailable);
        QCOMPARE(host.HeaderColour(), QColor(Qt::red));
        QCOMPARE(Tag(host.frame->LBI_bs2_api), 0);
        QVERIFY(!host.frame->LBI_bs2_api->isHidden());
        QVERIFY(host.row->isHidden());
        QVERIFY(host.frame->P_AccesAplicacio->isHidden());
        QVERIFY(host.frame->P_service->isHidden());
        QVERIFY(!host.frame->Btn_AccesAplicacio->isEnabled());
    }

private slots:
    // No server is set up in this suite, so no test here expects a confirmed login;
    // Bs2PanelLogin_test.cpp covers that side.
    void initTestCase() {
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Configuration >>");
        sink_.emplace([this](const QString& text) { messages_ << text; });
        desktop_.emplace(QRect(0, 0, 1920, 1080));
    }
    void init() {
        messages_.clear();
        hive_ = std::make_unique<TempHive>();
        // Installed anew each time because firstUse() swaps in its own list, which must not carry
        // over to the next test.
        addresses_.emplace(QStringList{"127.0.0.1"});
    }
    void cleanup() {
        // Done before the check, which returns on failure and would otherwise skip the clean-up.
        hive_.reset();
        addresses_.reset();
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
    }

    void firstUse_data() {
        QTest::addColumn<QStringList>("localAddresses");
        QTest::addColumn<QString>("shownAddress");
        // With several local addresses the panel proposes the first one.
        QTest::newRow("first listed address") << QStringList{"127.0.0.5", "127.0.0.9"} << "127.0.0.5";
        // With none to propose, the panel falls back to the loopback address instead of showing an
        // empty edit.
        QTest::newRow("no address listed") << QStringList{} << "127.0.0.1";
    }
    void firstUse() {
        QFETCH(QStringList, localAddresses);
        QFETCH(QString, shownAddress);
        // Replaces the list from init(). It must happen before the host is built, as the panel
        // picks its proposal then.
        addresses_.emplace(localAddresses);
        PanelHost host;
        QVERIFY(!host.result);
        QVERIFY(host.frame->RB_https->isChecked());
        QVERIFY(!host.frame->RB_http->isChecked());
        QCOMPARE(host.frame->E_bs2_api_ip->text(), shownAddress);
        QCOMPARE(host.frame->E_bs2_api_port->text(), QString("443"));
        QCOMPARE(host.frame->E_bs2_userid->text(), QString());
        VerifyUnavailable(host);
        // The address, port and protocol on the screen are only proposals; nothing is stored until
        // a login test succeeds.
        for (const char* name : kBs2Values) QVERIFY2(!Exists(name), name);
    }

    void storedProtocol_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("http");
        QTest::addColumn<QString>("port");
        QTest::newRow("missing means HTTPS") << std::optional<QString>() << false << "443";
        // The comparison respects case: only this spelling gives HTTP and port 80, while the
        // "HTTP" and "Http" rows below end up as HTTPS with 443.
        QTest::newRow("exactly http") << std::optional<QString>("http") << true << "80";
        QTest::newRow("HTTP in capitals is HTTPS") << std::optional<QString>("HTTP") << false << "443";
        QTest::newRow("Http mixed case is HTTPS") << std::optional<QString>("Http") << false << "443";
        QTest::newRow("https") << std::optional<QString>("https") << false << "443";
    }
    void storedProtocol() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, http);
        QFETCH(QString, port);
        // An empty optional leaves the value out of the store altogether, which is a different
        // case from storing an empty text.
        if (stored) Put("bs2-api-protocol", *stored);
        Put("bs2-api-ip", "127.0.0.1");
        PanelHost host;
        QCOMPARE(host.frame->RB_http->isChecked(), http);
        QCOMPARE(host.frame->RB_https->isChecked(), !http);
        QCOMPARE(host.frame->E_bs2_api_port->text(), port);
        // The port shown follows from the protocol and isn't written back, so it remains a default
        // and not a setting.
        QVERIFY(!Exists("bs2-api-port"));
    }

    void olderUrlSetting_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");  // shown
        QTest::addColumn<bool>("portStored");
        // Fetched once while the rows are made, so both rows with a port share it and the login
        // attempt finds nothing listening.
        const QString closed = ClosedPort();
        QTest::newRow("with port") << "https://127.0.0.3:" + closed + "/api/" << "127.0.0.3" << closed << true;
        QTest::newRow("without port") << "https://127.0.0.3/api/" << "127.0.0.3" << "443" << false;
        QTest::newRow("capitals") << "HTTPS://127.0.0.3:" + closed + "/API/" << "127.0.0.3" << closed << true;
    }
    void olderUrlSetting() {
        QFETCH(QString, url);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, portStored);
        Put("bs2-api-url", url);
        PanelHost host;
        QCOMPARE(host.frame->E_bs2_api_ip->text(), address);
        QCOMPARE(host.frame->E_bs2_api_port->text(), port);
        // A port found in the URL is stored on loading, even though the login then fails. The 443
        // shown for a URL without a port is a default and isn't stored.
        QCOMPARE(Exists("bs2-api-port"), portStored);
        if (portStored) QCOMPARE(Read("bs2-api-port"), port);
        QVERIFY(!Exists("bs2-api-ip"));  // only a successful test stores the address
        VerifyUnavailable(host);
    }

    void storedAddressWinsOverOlderUrl() {
        Put("bs2-api-ip", "127.0.0.4");
        Put("bs2-api-url", "https://127.0.0.3:1/api/");
        PanelHost host;
        QCOMPARE(host.frame->E_bs2_api_ip->text(), QString("127.0.0.4"));
        QVERIFY(!Exists("bs2-api-port"));
    }

    void passwordNotLeftOnScreen_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("scrambled") << QString::fromStdString(
            TCrypt::EncodePWDEx("pw", TCrypt::ScramblerKey(), 0, 5));
        // A password that was stored as plain text must load without an error, and must be neither
        // shown nor rewritten.
        QTest::newRow("never scrambled") << "plain text";
    }
    void passwordNotLeftOnScreen() {
        QFETCH(QString, stored);
        Put("bs2-api-ip", "127.0.0.1");
        // The closed port makes the login test fail quickly, so what remains in the store is what
        // a failed test leaves.
        Put("bs2-api-port", ClosedPort());
        Put("bs2-userid", "admin");
        Put("bs2-password", stored);
        PanelHost host;
        QCOMPARE(host.frame->E_bs2_userid->text(), QString("admin"));
        // The edit is emptied after a failed test too, not only after a successful one.
        QCOMPARE(host.frame->E_bs2_password->text(), QString());
        QCOMPARE(Read("bs2-password"), stored);  // a failed test stores nothing
        VerifyUnavailable(host);
    }

    void panelLayout() {
        PanelHost host;
        TFAppConfig* f = host.frame;
        QCOMPARE(f->LBI_bs2_api->ItemHeight(), 121);
        QCOMPARE(f->LB_components->ItemByIndex(0), f->LBI_bs2_api);
        QCOMPARE(f->btn_try_api_login->text(), QString("Try Biostar2 local API Login "));
        QCOMPARE(f->E_bs2_password->echoMode(), QLineEdit::Password);
        QCOMPARE(f->E_bs2_password->placeholderText(), QString("<Admin. - 'Password'>"));
        QCOMPARE(f->E_bs2_userid->placeholderText(), QString("<Admin. 'Login Id'>"));
        // As laid out (user id, password, the test button, 8 apart from x 16 on y 84), each at
        // least its designed width; an edit the font makes too narrow for its prompt is wider,
        // and what follows it moves right.
        const QRect userid = f->E_bs2_userid->geometry();
        const QRect password = f->E_bs2_password->geometry();
        const QRect button = f->btn_try_api_login->geometry();
        QCOMPARE(userid.topLeft(), QPoint(16, 84));
        QVERIFY(userid.width() >= 97);
        QCOMPARE(password.topLeft(), QPoint(std::max(121, userid.right() + 9), 84));
        QVERIFY(password.width() >= 167);
        QCOMPARE(button, QRect(std::max(296, password.right() + 9), 84, 168, 22));
        QCOMPARE(f->L_bs2_password->x(), password.x());
        // The prompts show whole, the password's beside its show button; any port fits, in the
        // panel's own font.
        QVERIFY2(Shows(f->E_bs2_userid, f->E_bs2_userid->placeholderText()), "the user id prompt is cut");
        QVERIFY2(Shows(f->E_bs2_password, f->E_bs2_password->placeholderText()), "the password prompt is cut");
        QVERIFY2(Shows(f->E_bs2_api_port, "65535"), "a five-digit port is cut");
        QCOMPARE(f->E_bs2_api_port->font(), f->E_bs2_api_ip->font());
        QCOMPARE(f->E_bs2_api_port->geometry().topLeft(), QPoint(265, 40));
        // The show button sits at the password edit's right end and toggles the masking.
        QCOMPARE(f->Btn_bs2_password->parentWidget(), f->E_bs2_password);
        QCOMPARE(f->Btn_bs2_password->geometry().right(), f->E_bs2_password->width() - 1 - 2);
        QCOMPARE(f->Btn_bs2_password->width(), 40);
        f->Btn_bs2_password->click();
        QCOMPARE(f->E_bs2_password->echoMode(), QLineEdit::Normal);
        f->Btn_bs2_password->click();
        QCOMPARE(f->E_bs2_password->echoMode(), QLineEdit::Password);
    }
};

QTEST_MAIN(Bs2PanelTest)
#include "Bs2Panel_test.moc"
