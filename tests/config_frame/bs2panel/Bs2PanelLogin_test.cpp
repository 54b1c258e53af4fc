// The connection panel's login test against a stand-in BioStar 2 server on loopback: the
// confirmed and unavailable states, what a successful test stores, Enter in the password edit,
// and typed input the client must refuse before sending anything.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "bs2_api/TDM_BS2API.h"
#include "widgets/ControlTags.h"
#include "config_frame/LocalAddresses.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/config_frame/bs2panel/PanelHost.h"
#include "tests/support/TempHive.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {
// The confirmed text is also the beginning of this one, so a check has to compare the whole header
// and not just how it starts.
const QString kUnavailable = "BIOSTAR2 API COMMUNICATION - UNAVAILABLE";
const QString kConfirmed = "BIOSTAR2 API COMMUNICATION";

QString Read(const std::string& name) {
    return QString::fromStdString(TAPIRegistry::GetString(registry_folder, name));
}
void Put(const std::string& name, const std::string& value) {
    TAPIRegistry::SetString(registry_folder, name, value);
}
// Encodes with the key the tests decode with, so a test can store a password in the form the panel
// keeps.
std::string Scrambled(const std::string& password) {
    return TCrypt::EncodePWDEx(password, TCrypt::ScramblerKey(), 0, 5);
}

// The server accepts "admin" with the password "pw" and refuses everything else, as BioStar 2
// does: status 401 and a "Response" code other than "0".
void AcceptOnlyAdmin(TBS2TestServer& server) {
    // Requests for other targets return false, so this handler leaves them alone and answers
    // logins only.
    server.SetHandler([](const TRecordedRequest& request, TCannedReply& reply) {
        if (request.target != "/api/login") return false;
        // The quotes are part of the search, so "pw" matches only as a complete JSON string and an
        // empty or longer password is refused. Which field holds the text isn't checked.
        const bool ok = request.body.find("\"admin\"") != std::string::npos &&
                        request.body.find("\"pw\"") != std::string::npos;
        if (ok)
            reply = {200, {{"bs-session-id", "s1"}}, R"({"Response":{"code":"0","message":"OK"}})", {}};
        else
            reply = {401, {}, R"({"Response":{"code":"20","message":"Login failed"}})", {}};
        return true;
    });
}

}  // namespace

// Each test starts a server, stores settings and then creates a PanelHost, which runs the login
// test while it builds the panel; its result can be checked straight away. Later steps type into
// the edits and start the test again. The store and the server are new for each test or data row,
// while the overrides last for the whole suite.
class Bs2PanelLoginTest : public QObject {
    Q_OBJECT
    QStringList messages_;
    std::unique_ptr<TempHive> hive_;
    std::unique_ptr<TBS2TestServer> server_;
    // Overrides for the whole suite, undone with the test object.
    std::optional<ScopedMessageSink> sink_;
    std::optional<ScopedVirtualDesktop> desktop_;
    std::optional<ScopedLocalAddresses> addresses_;
    // This hook reaches the client before it is used, which is the only way for the tests to give
    // it the server's CA file.
    std::optional<ScopedSeam<TFAppConfig::TBS2ClientSetup>> clientSetup_;

    // Has to run before Port() and StoreAccount(), which read the port from the running server.
    void StartServer(TServerScheme scheme) {
        server_ = std::make_unique<TBS2TestServer>(scheme);
        AcceptOnlyAdmin(*server_);
    }
    std::string Port() const { return std::to_string(server_->Port()); }
    // Address, port and account of the server, as a successful earlier test stored them.
    void StoreAccount(const std::string& password) {
        // The protocol is left out on purpose: with none stored the panel uses https, and a test
        // that needs something else stores it itself.
        Put("bs2-api-ip", "127.0.0.1");
        Put("bs2-api-port", Port());
        Put("bs2-userid", "admin");
        Put("bs2-password", Scrambled(password));
    }
    // A failed check returns from this helper only. The test is marked as failed but goes on with
    // its next line.
    static void VerifyConfirmed(PanelHost& host) {
        QCOMPARE(host.Header(), kConfirmed);
        QCOMPARE(host.HeaderColour(), QColor(0x00, 0x80, 0x00));
        QVERIFY(host.Confirmed());
        QVERIFY(host.frame->Btn_AccesAplicacio->isEnabled());
        // isHidden() asks whether the widget itself was hidden, so the answer doesn't depend on
        // whether the host window is on the screen.
        QVERIFY(!host.frame->P_AccesAplicacio->isHidden());
        QVERIFY(!host.frame->LBI_bs2_api->isHidden());
    }
    static void VerifyUnavailable(PanelHost& host) {
        QCOMPARE(host.Header(), kUnavailable);
        QCOMPARE(host.HeaderColour(), QColor(Qt::red));
        QVERIFY(!host.Confirmed());
        QVERIFY(!host.frame->Btn_AccesAplicacio->isEnabled());
        QVERIFY(host.frame->P_AccesAplicacio->isHidden());
        // The host's own row stands for the other settings, which must disappear while the
        // connection is unavailable. The panel stays, or the user couldn't correct the input.
        QVERIFY(host.row->isHidden());
        QVERIFY(!host.frame->LBI_bs2_api->isHidden());
    }

private slots:
    void initTestCase() {
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Configuration >>");
        // Message boxes end up as text in messages_, where cleanup() looks for them, instead of
        // stopping the run to wait for a click.
        sink_.emplace([this](const QString& text) { messages_ << text; });
        desktop_.emplace(QRect(0, 0, 1920, 1080));
        addresses_.emplace(QStringList{"127.0.0.1"});
        // The https cases need the server's CA file to accept its certificate. The short limits, 3
        // seconds to connect and 5 without progress, keep a hanging login from holding up the
        // suite.
        clientSetup_.emplace(&TFAppConfig::SetBS2ClientSetup, [](TDM_BS2API& client) {
            client.SetCAFile(TBS2TestServer::CAFile());
            client.SetConnectTimeoutSeconds(3);
            client.SetStallTimeoutSeconds(5);
        });
    }
    void init() {
        messages_.clear();
        hive_ = std::make_unique<TempHive>();
    }
    void cleanup() {
        // Both resets come before the check, because QVERIFY2 returns on failure and would
        // otherwise leave the server and the store in place for the next test.
        server_.reset();
        hive_.reset();
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));  // no message box, ever
    }

    void successfulTestAtStartStoresAllSix_data() {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("storedProtocol");  // "-": none stored
        QTest::addColumn<QString>("protocol");
        QTest::newRow("https, nothing stored") << true << "-" << "https";
        // Only the exact lower-case "http" selects plain HTTP. "HTTP" counts as https, and the
        // successful test then replaces it with "https" in the store.
        QTest::newRow("HTTP in capitals goes to https") << true << "HTTP" << "https";
        QTest::newRow("exactly http") << false << "http" << "http";
    }
    void successfulTestAtStartStoresAllSix() {
        QFETCH(bool, https);
        QFETCH(QString, storedProtocol);
        QFETCH(QString, protocol);
        StartServer(https ? TServerScheme::Https : TServerScheme::Http);
        if (storedProtocol != "-") Put("bs2-api-protocol", storedProtocol.toStdString());
        StoreAccount("pw");
        // Stale values a successful test replaces.
        Put("bs2-api-url", "https://192.0.2.1:1/api/");

        // Building the host already runs the login test. It reaches the server because the stored
        // address and port win over the stale URL, which points elsewhere.
        PanelHost host;
        QVERIFY(host.result);
        VerifyConfirmed(host);
        QCOMPARE(host.frame->E_bs2_password->text(), QString());  // not left on the screen
        // Starting the panel may send one login and no more.
        QCOMPARE(server_->Requests().size(), std::size_t(1));
        QCOMPARE(server_->LastRequest().method, std::string("POST"));
        QCOMPARE(server_->LastRequest().target, std::string("/api/login"));

        const QString port = QString::fromStdString(Port());
        QCOMPARE(Read("bs2-api-protocol"), protocol);
        QCOMPARE(Read("bs2-api-ip"), QString("127.0.0.1"));
        QCOMPARE(Read("bs2-api-port"), port);
        QCOMPARE(Read("bs2-api-url"), protocol + "://127.0.0.1:" + port + "/api/");
        QCOMPARE(Read("bs2-userid"), QString("admin"));
        // The stored password must not be readable as typed, and decoding it must still give "pw".
        QVERIFY(Read("bs2-password") != "pw");
        QCOMPARE(TCrypt::DecodePWDEx(Read("bs2-password").toStdString(), TCrypt::ScramblerKey()),
                 std::string("pw"));
    }

    void olderUrlSettingLogsIn() {
        StartServer(TServerScheme::Https);
        // Neither address nor port is stored here, so both have to come out of this URL. Its
        // capitals are accepted, and the successful login writes it back in lower case.
        Put("bs2-api-url", "HTTPS://127.0.0.1:" + Port() + "/API/");
        Put("bs2-userid", "admin");
        Put("bs2-password", Scrambled("pw"));
        PanelHost host;
        QVERIFY(host.result);
        QCOMPARE(Read("bs2-api-ip"), QString("127.0.0.1"));
        QCOMPARE(Read("bs2-api-url"),
                 QString::fromStdString("https://127.0.0.1:" + Port() + "/api/"));
    }

    // The password was emptied after loading: a second test without typing it sends an empty
    // one, is refused, and stores nothing.
    void retestWithoutTypingThePassword() {
        StartServer(TServerScheme::Https);
        StoreAccount("pw");
        PanelHost host;
        QVERIFY(host.result);
        // The row must be visible first, or the check that a failed test hides it would prove
        // nothing.
        host.row->show();  // as a host shows its rows under a confirmed panel

        host.frame->btn_try_api_login->click();
        VerifyUnavailable(host);
        // One login came from building the panel and one from the click.
        QCOMPARE(server_->Requests().size(), std::size_t(2));
        QVERIFY(server_->LastRequest().body.find("\"pw\"") == std::string::npos);
        // The refused test leaves the good password stored, so the next start can still log in.
        QCOMPARE(TCrypt::DecodePWDEx(Read("bs2-password").toStdString(), TCrypt::ScramblerKey()),
                 std::string("pw"));
    }

    void enterInThePasswordEditRunsTheTest() {
        StartServer(TServerScheme::Https);
        // The wrong stored password makes the login at start fail, giving the unavailable state
        // from which the typed one must recover.
        StoreAccount("wrong");
        PanelHost host;
        QVERIFY(!host.result);
        VerifyUnavailable(host);

        QTest::keyClicks(host.frame->E_bs2_password, "pw");
        QCOMPARE(server_->Requests().size(), std::size_t(1));  // typing alone tests nothing
        // Return alone starts the test, without a click on the button, and brings the count of
        // requests to two.
        QTest::keyClick(host.frame->E_bs2_password, Qt::Key_Return);
        VerifyConfirmed(host);
        QVERIFY(!host.row->isHidden());  // the other items come back
        QCOMPARE(server_->Requests().size(), std::size_t(2));
        QCOMPARE(TCrypt::DecodePWDEx(Read("bs2-password").toStdString(), TCrypt::ScramblerKey()),
                 std::string("pw"));
    }

    void refusedTypedInput_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");  // "*": the server's port
        // The address is refused as typed and not trimmed, although without the space it would
        // reach the server.
        QTest::newRow("address with a trailing space") << "127.0.0.1 " << "*";
        QTest::newRow("address with a space inside") << "127.0. 0.1" << "*";
        QTest::newRow("address with a slash") << "127.0.0.1/evil" << "*";
        QTest::newRow("address with user info") << "x@127.0.0.1" << "*";
        QTest::newRow("empty address") << "" << "*";
        QTest::newRow("port of letters") << "127.0.0.1" << "abc";
        QTest::newRow("port zero") << "127.0.0.1" << "0";
        // Port numbers have 16 bits, so 65535 is the highest and this is the first one beyond it.
        QTest::newRow("port too large") << "127.0.0.1" << "65536";
        // This row alone has valid input; it fails on connecting, not on checking what was typed.
        QTest::newRow("nothing listens there") << "127.0.0.1" << "closed";
    }
    void refusedTypedInput() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        StartServer(TServerScheme::Https);
        StoreAccount("pw");
        PanelHost host;
        QVERIFY(host.result);
        // Drops the successful login from the start, so the check for no requests below is about
        // the click alone.
        server_->ClearRequests();

        QString typedPort = port == "*" ? QString::fromStdString(Port()) : port;
        // Listening on port 0 lets the system pick a free port. The number is read inside the
        // block, because the probe closes when the block ends and then nothing listens there.
        if (port == "closed") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            typedPort = QString::number(probe.serverPort());
        }
        host.frame->E_bs2_api_ip->setText(address);
        host.frame->E_bs2_api_port->setText(typedPort);
        // The panel emptied this edit after loading. With the right password typed again, only the
        // address or the port can make the test fail.
        QTest::keyClicks(host.frame->E_bs2_password, "pw");
        host.frame->btn_try_api_login->click();

        VerifyUnavailable(host);
        QVERIFY(server_->Requests().empty());
        // The refused input isn't stored; the values from before the click remain.
        QCOMPARE(Read("bs2-api-ip"), QString("127.0.0.1"));
        QCOMPARE(Read("bs2-api-port"), QString::fromStdString(Port()));
    }

    // A password the scrambled format can't hold fails the test before anything is written.
    void passwordTheStoreCantHold() {
        StartServer(TServerScheme::Https);
        // Replaces the usual handler with one that accepts any login, so a failure after the click
        // can't come from the server refusing the account.
        server_->SetHandler([](const TRecordedRequest&, TCannedReply& reply) {
            reply = {200, {}, R"({"Response":{"code":"0"}})", {}};
            return true;
        });
        StoreAccount("pw");
        PanelHost host;
        QVERIFY(host.result);
        // Changing the user name as well makes a partial write visible: if anything were stored
        // before the password failed, "other" would show up below.
        host.frame->E_bs2_userid->setText("other");
        // The second character is the euro sign, U+20AC, which doesn't fit in a single Latin-1
        // byte.
        host.frame->E_bs2_password->setText(QString::fromUtf8("p\u20AC"));
        host.frame->btn_try_api_login->click();
        VerifyUnavailable(host);
        QCOMPARE(Read("bs2-userid"), QString("admin"));
    }
};

QTEST_MAIN(Bs2PanelLoginTest)
#include "Bs2PanelLogin_test.moc"
