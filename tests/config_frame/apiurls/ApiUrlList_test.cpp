// The API URL list on a hosted frame whose BioStar 2 client is logged in to a stand-in server on
// loopback: entries added and removed, the entry numbers list, and the user-group picker filled
// from the server's groups with their stored check states.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "bs2_api/TDM_BS2API.h"
#include "widgets/ControlTags.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"
#include "tests/config_frame/support/HostedFrame.h"
#include "tests/config_frame/support/TabbedListDriver.h"
#include "tests/fixtures/bs2_server/TestServer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace {
// Tells a value that was never written apart from one that is stored, whatever its content. The
// checks that showing or refreshing the list writes nothing depend on this.
bool Exists(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}
// Reads the store directly, so a test sees what was written and not what a control happens to
// show.
QString Read(const std::string& name) { return QString::fromStdString(TAPIRegistry::GetString(registry_folder, name)); }
void Put(const std::string& name, const std::string& value) { TAPIRegistry::SetString(registry_folder, name, value); }
// A stored check state: "true", "false", or "missing".
QString Checked(const std::string& name) {
    // Existence is checked first, so GetBoolExcept is only asked for a value that is there and a
    // missing one gets its own word instead of passing for true or false.
    if (!Exists(name)) return "missing";
    return TAPIRegistry::GetBoolExcept(registry_folder, name) ? "true" : "false";
}

// Finds a control by its tag, which is the name of the stored value it edits, such as
// "ep-api-url-1". The search goes through all descendants, so the tab control or a single page can
// be the parent. The result is null when nothing matches, and the callers use it unchecked, so a
// wrong name crashes the test.
template <class W>
W* Bound(QWidget* parent, const std::string& name) {
    for (W* w : parent->findChildren<W*>())
        if (TagString(w) == QString::fromStdString(name)) return w;
    return nullptr;
}

// Filled in before main() runs, so DefaultTestEndpointURL() is called here before there is a
// QApplication or a test registry.
const std::string kDefaultURL = TFAppConfig::DefaultTestEndpointURL();

// A user group as the server lists it: a top group names itself as its parent.
struct Group {
    // The tests fill this by position: {"5", "Staff", "1"} is group 5, named Staff, under group 1.
    std::string id, name, parent;
};
// Builds the JSON by joining text without escaping, so ids and names must not contain quotes or
// backslashes. The depth only tells a top group (0) from the others (1): "Night shift" under
// "Staff" under "All Users" is also sent with 1, so depth alone can't give the nesting the tests
// expect.
std::string GroupsReply(const std::vector<Group>& groups) {
    std::string rows;
    for (const Group& g : groups) {
        // The comma goes before each row but the first, so an empty list still gives the valid
        // "rows":[].
        if (!rows.empty()) rows += ",";
        rows += R"({"id":")" + g.id + R"(","name":")" + g.name + R"(","depth":)" +
                (g.parent == g.id ? "0" : "1");
        // A top group is sent with no parent_id at all, although Group holds its own id there.
        if (g.parent != g.id) rows += R"(,"parent_id":{"id":")" + g.parent + R"("})";
        rows += "}";
    }
    return R"({"UserGroupCollection":{"total":")" + std::to_string(groups.size()) + R"(","rows":[)" + rows +
           R"(]},"Response":{"code":"0","message":"Success"}})";
}

// The tree as text: one "name[x]" or "name[ ]" per item, children indented by two spaces.
void Describe(const QTreeWidgetItem* item, int depth, QStringList& out) {
    // Only Qt::Checked gives "[x]"; a partly checked item would read "[ ]". A child of a top item
    // has depth 1 and so two leading spaces, as in "  Staff[x]".
    out << QString(depth * 2, ' ') + item->text(0) + (item->checkState(0) == Qt::Checked ? "[x]" : "[ ]");
    for (int i = 0; i < item->childCount(); ++i) Describe(item->child(i), depth + 1, out);
}
QStringList Describe(const QTreeWidget* tree) {
    QStringList out;
    // Items come out parent first and then its children, in the order of the tree, so comparing
    // the lists checks order and nesting as well as the names.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) Describe(tree->topLevelItem(i), 0, out);
    return out;
}
QTreeWidgetItem* ItemNamed(QTreeWidget* tree, const QString& name) {
    // Without MatchRecursive only top items would be searched. A name that is absent or occurs
    // twice gives null, so a test can't change the wrong item by accident.
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.front() : nullptr;
}
}  // namespace

Q_DECLARE_METATYPE(std::vector<Group>)

class ApiUrlListTest : public QObject, HostedFrame {
    Q_OBJECT

    std::unique_ptr<TBS2TestServer> server_;

    // Sets what the server answers from now on, replacing the earlier list. The picker asks while
    // the list is built and again on a refresh, so call this before the step that should see the
    // groups.
    void ServeGroups(const std::vector<Group>& groups) {
        server_->Reply("GET", "/api/user_groups", {200, {}, GroupsReply(groups), {}});
    }
    // Logs in the frame's own client, the one the picker uses later. The reply to the login is
    // fixed in init(), so the account given here doesn't matter. A failed QVERIFY leaves only this
    // helper, but it marks init() as failed and Qt Test then skips the test function.
    void LogIn() {
        TResponse response;
        frame_->gAPI->Login(response, server_->BaseURL(), "admin", "pw");
        QVERIFY(response.ok);
    }
    // Adds the list to the frame, builds the settings and shows the window at a fixed size, which
    // the pixel checks need. Stored values and server replies have to be in place before the call.
    // The row added last is taken, so a second call on the same frame returns the newer list.
    TTabControl* BuildList(const std::string& nom = "ep") {
        frame_->API_Multi_APIurl(nom, "Endpoints", "Placeholders: [user_id], [datetime;format]");
        frame_->VisualitzarSettings(false, true);
        window_->resize(560, 800);
        window_->show();
        return TabsOf(frame_->lbiSettings.back());
    }
    // Entries count from 1 as in the stored names, while pages count from 0, so entry 2 is page 1.
    // The entry must exist, since widget() gives null past the end.
    QTreeWidget* TreeOf(TTabControl* tc, int entry) {
        return tc->widget(entry - 1)->findChild<QTreeWidget*>();
    }
    QToolButton* RefreshOf(TTabControl* tc, int entry) {
        return tc->widget(entry - 1)->findChild<QToolButton*>("refreshtoolbutton");
    }

private slots:
    void initTestCase() { BeginSuite(); }
    // Runs before each test and each data row. LogIn() comes last because it needs both the frame
    // and a server that already has its login reply.
    void init() {
        BeginTest();
        server_ = std::make_unique<TBS2TestServer>();
        // The session id "S1" is what the client must send back with its later requests;
        // pickerTree checks that.
        server_->Reply("POST", "/api/login",
                       {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0","message":"OK"}})", {}});
        ServeGroups({{"1", "All Users", "1"}});
        LogIn();
    }
    void cleanup() {
        // The server outlives EndTest(), so it can still answer while the frame is taken down.
        // Resetting it again after unreachableServer() has already done so is harmless.
        EndTest();
        server_.reset();
    }

    // Pins only the scheme and the query, leaving the host and path in between free to change.
    void defaultURLKeepsThePlaceholders() {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "begins with" test.
        QVERIFY(kDefaultURL.rfind("https://", 0) == 0);
        const std::string query = "?_emplNumLink=[user_id]&_jmgDateTime=[datetime;yyyy-mm-ddThh:nn:ss]";
        // Requires some text between scheme and query, and keeps the subtraction in the next line
        // from going below zero.
        QVERIFY(kDefaultURL.size() > std::string("https://").size() + query.size());
        QCOMPARE(kDefaultURL.substr(kDefaultURL.size() - query.size()), query);
    }

    void emptyListThenAdd() {
        TTabControl* tc = BuildList();
        TListBoxItem* row = frame_->lbiSettings.back();
        QCOMPARE(row->ItemHeight(), 238);
        QCOMPARE(Captions(tc), QStringList({"-", "+"}));
        auto* info = row->findChild<QLabel*>("info");
        QVERIFY(info && info->wordWrap());
        QCOMPARE(info->text(), QString("Placeholders: [user_id], [datetime;format]"));
        // The label starts at 238 - 1 - 30 = 207 and is 30 pixels high, so it covers 207 to 236
        // and leaves the row's last pixel line, 237, free. It runs from 16 to the right edge.
        QCOMPARE(info->geometry(), QRect(16, 238 - 1 - 30, row->width() - 16, 30));

        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({"1", "-", "+"}));
        // The new entry becomes the current page; it must not stay on "-" or "+".
        QCOMPARE(tc->currentIndex(), 0);
        QCOMPARE(Read("ep-api-url-1").toStdString(), kDefaultURL);
        QWidget* page = tc->widget(0);
        auto* memo = Bound<QPlainTextEdit>(page, "ep-api-url-1");
        QCOMPARE(memo->toPlainText().toStdString(), kDefaultURL);
        QCOMPARE(memo->geometry(), QRect(16, 11, 266, 44));
        QCOMPARE(Bound<QComboBox>(page, "ep-api-auth-1")->geometry(), QRect(16, 78, 80, 22));
        // With no stored authentication the box shows no choice at all, instead of preselecting
        // its first one.
        QCOMPARE(Bound<QComboBox>(page, "ep-api-auth-1")->currentIndex(), -1);
        QCOMPARE(Bound<QLineEdit>(page, "ep-api-basic-auth-username-1")->geometry(), QRect(106, 78, 176, 22));
        auto* password = Bound<QLineEdit>(page, "ep-api-basic-auth-password-1");
        QCOMPARE(password->geometry(), QRect(16, 121, 236, 22));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The URL edit ends at 16 + 266 = 282 and the tree starts 10 pixels on. The tree ends at
        // 292 + 143 = 435, with the refresh button 2 pixels after it.
        QCOMPARE(TreeOf(tc, 1)->geometry(), QRect(292, 11, 143, 132));
        QCOMPARE(TagString(TreeOf(tc, 1)), QString("ep-usergroups-1"));
        QCOMPARE(RefreshOf(tc, 1)->geometry(), QRect(437, 11, 30, 30));
        // Adding an entry stores its URL, but filling the other controls of the page must not
        // write their values.
        QVERIFY(!Exists("ep-api-auth-1"));

        // Editing the URL stores it as it stands; the password goes scrambled.
        memo->selectAll();
        // The typed text replaces the selected default URL. It is read back at once, so the edit
        // has to store its changes without a separate save step.
        QTest::keyClicks(memo, "https://h/x?a=[user_id]");
        QCOMPARE(Read("ep-api-url-1"), QString("https://h/x?a=[user_id]"));
        QTest::keyClicks(password, "pw");
        // Decoding has to give back exactly what was typed; the check below makes sure the stored
        // text isn't simply the password itself.
        QCOMPARE(QString::fromStdString(TCrypt::DecodePWDEx(Read("ep-api-basic-auth-password-1").toStdString(),
                                                            TCrypt::ScramblerKey())),
                 QString("pw"));
        QVERIFY(Read("ep-api-basic-auth-password-1") != "pw");
    }

    // "-" clears only the URL of the last entry; its other values come back with the entry.
    void removeKeepsTheEntrysOtherValues() {
        // The list works out its entries while it is built, so both URLs must be stored before
        // BuildList().
        Put("ep-api-url-1", "https://one");
        Put("ep-api-url-2", "https://two");
        Put("ep-api-auth-2", "BasicAuth");
        Put("ep-api-basic-auth-username-2", "bob");
        TAPIRegistry::SetBool(registry_folder, "ep-usergroups-2-1", false);
        TTabControl* tc = BuildList();
        QCOMPARE(Captions(tc), QStringList({"1", "2", "-", "+"}));
        QCOMPARE(Bound<QPlainTextEdit>(tc, "ep-api-url-2")->toPlainText(), QString("https://two"));

        ClickTab(tc, "-");
        QCOMPARE(Captions(tc), QStringList({"1", "-", "+"}));
        QCOMPARE(tc->currentIndex(), 0);
        // The URL reads back empty, which is enough to end the list at entry 1 although the user
        // name of entry 2 is still stored.
        QCOMPARE(Read("ep-api-url-2"), QString());
        QCOMPARE(Read("ep-api-url-1"), QString("https://one"));
        QCOMPARE(Read("ep-api-basic-auth-username-2"), QString("bob"));

        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({"1", "2", "-", "+"}));
        QWidget* page = tc->widget(1);
        QCOMPARE(Bound<QPlainTextEdit>(page, "ep-api-url-2")->toPlainText().toStdString(), kDefaultURL);
        QCOMPARE(Bound<QComboBox>(page, "ep-api-auth-2")->currentText(), QString("BasicAuth"));
        QCOMPARE(Bound<QLineEdit>(page, "ep-api-basic-auth-username-2")->text(), QString("bob"));
        // The stored name is made of the list name, the entry and the group id:
        // "ep-usergroups-2-1" is group 1 in entry 2. Its false survived the removal, so the box is
        // unchecked.
        QCOMPARE(Describe(TreeOf(tc, 2)), QStringList({"All Users[ ]"}));

        // With no entry left, "-" removes nothing and "+" still adds entry 1.
        ClickTab(tc, "-");
        // There are two entries and three clicks, so the last click meets an empty list.
        ClickTab(tc, "-");
        ClickTab(tc, "-");
        QCOMPARE(Captions(tc), QStringList({"-", "+"}));
        // A fresh frame reads the same store again, which shows the entries are gone there and not
        // just from the tabs. It hasn't logged in, and "+" must work all the same.
        NewFrame();
        tc = BuildList();
        QCOMPARE(Captions(tc), QStringList({"-", "+"}));
        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({"1", "-", "+"}));
    }

    // Qt Test calls this once and then runs entryNumbersList() for each row, with init() and
    // cleanup() around each run.
    void entryNumbersList_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::newRow("three") << 3 << QStringList({"1", "2", "3"}) << 0;
        QTest::newRow("none") << 0 << QStringList() << -1;
    }
    void entryNumbersList() {
        QFETCH(int, stored);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        for (int i = 1; i <= stored; ++i) Put("ep-api-url-" + std::to_string(i), "https://" + std::to_string(i));
        // Leaves a gap: with three stored, entry 4 is missing and 5 is set, and the list must stop
        // at 3. With none stored, entry 2 is set but 1 is missing, so the list must be empty.
        Put("ep-api-url-" + std::to_string(stored + 2), "https://after-a-gap");
        QComboBox combo;
        // Called without building the list first, so the numbers have to come from the stored URLs
        // and not from any tabs.
        frame_->API_Multi_APIurl_GetList("ep", &combo);
        QStringList got;
        for (int i = 0; i < combo.count(); ++i) got << combo.itemText(i);
        QCOMPARE(got, items);
        // The first number is preselected; an empty box has index -1.
        QCOMPARE(combo.currentIndex(), selected);
    }

    void pickerTree_data() {
        QTest::addColumn<std::vector<Group>>("groups");
        QTest::addColumn<QStringList>("unchecked");  // group ids stored false beforehand
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("parent before child")
            << std::vector<Group>{{"1", "All Users", "1"}, {"5", "Staff", "1"}, {"9", "Night shift", "5"}}
            << QStringList() << QStringList({"All Users[x]", "  Staff[x]", "    Night shift[x]"});
        // "Staff" names group 1 as its parent before group 1 has come, so it is left out and not
        // moved to the top level. "Visitors" shows that the groups after it are still taken.
        QTest::newRow("child before parent is not shown")
            << std::vector<Group>{{"5", "Staff", "1"}, {"1", "All Users", "1"}, {"2", "Visitors", "2"}}
            << QStringList() << QStringList({"All Users[x]", "Visitors[x]"});
        QTest::newRow("a stored false shows unchecked")
            << std::vector<Group>{{"1", "All Users", "1"}, {"5", "Staff", "1"}}
            << QStringList({"5"}) << QStringList({"All Users[x]", "  Staff[ ]"});
        QTest::newRow("no groups") << std::vector<Group>{} << QStringList() << QStringList();
    }
    void pickerTree() {
        QFETCH(std::vector<Group>, groups);
        QFETCH(QStringList, unchecked);
        QFETCH(QStringList, tree);
        Put("ep-api-url-1", "https://one");
        for (const QString& id : unchecked)
            TAPIRegistry::SetBool(registry_folder, "ep-usergroups-1-" + id.toStdString(), false);
        // Replaces the single group served by init(), and must come before BuildList(), which asks
        // for the groups.
        ServeGroups(groups);
        TTabControl* tc = BuildList();
        QTreeWidget* picker = TreeOf(tc, 1);
        QCOMPARE(Describe(picker), tree);
        // Filling the tree stores nothing.
        for (const Group& g : groups)
            QCOMPARE(Exists("ep-usergroups-1-" + g.id), unchecked.contains(QString::fromStdString(g.id)));
        // The wildcard with the recursive flag reaches nested items too. In the "no groups" row
        // the loop has nothing to check.
        for (QTreeWidgetItem* item : picker->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            QCOMPARE(item->font(0).pixelSize(), 9);
        // The latest request is the one for the groups, and it must carry the session id the login
        // returned.
        QCOMPARE(server_->LastRequest().Header("bs-session-id"), std::string("S1"));
    }

    // Unchecking writes false, checking true; a refresh shows the stored states and writes
    // nothing.
    void checkChangesAreStoredRefreshWritesNothing() {
        Put("ep-api-url-1", "https://one");
        ServeGroups({{"1", "All Users", "1"}, {"5", "Staff", "1"}});
        TTabControl* tc = BuildList();
        QTreeWidget* picker = TreeOf(tc, 1);
        // Changing the state in code raises the same itemChanged signal as a user's click, so this
        // goes through the storing path.
        ItemNamed(picker, "Staff")->setCheckState(0, Qt::Unchecked);
        QCOMPARE(Checked("ep-usergroups-1-5"), QString("false"));
        // Unchecking a child stores that child only; its parent gets no value.
        QVERIFY(!Exists("ep-usergroups-1-1"));

        ServeGroups({{"1", "All Users", "1"}, {"5", "Staff", "1"}, {"6", "Guests", "1"}});
        QTest::mouseClick(RefreshOf(tc, 1), Qt::LeftButton);
        // The refresh refills the same tree widget, so the picker pointer stays good. "Guests" has
        // nothing stored and shows as checked, while "Staff" keeps its stored false.
        QCOMPARE(Describe(picker), QStringList({"All Users[x]", "  Staff[ ]", "  Guests[x]"}));
        // Setting the check boxes during a refresh raises change signals as well, and those must
        // not be taken for the user's changes and stored.
        QVERIFY(!Exists("ep-usergroups-1-1"));
        QVERIFY(!Exists("ep-usergroups-1-6"));

        // The item is looked up again, because a refresh may have replaced the items that were
        // there before it.
        ItemNamed(picker, "Staff")->setCheckState(0, Qt::Checked);
        QCOMPARE(Checked("ep-usergroups-1-5"), QString("true"));
        QVERIFY(messages_.isEmpty());
    }

    // A group id that is not a whole number fails the build, or the refresh with the same
    // message; after a failed refresh check changes are still stored.
    void nonIntegerGroupId() {
        Put("ep-api-url-1", "https://one");
        ServeGroups({{"1", "All Users", "1"}, {"x", "Broken", "1"}});
        try {
            // During a build the error reaches the caller as an exception. On a refresh, further
            // down, it ends as a message, since there is no caller to catch it behind a button
            // click.
            BuildList();
            QFAIL("the build did not fail");
        } catch (const std::exception& e) {
            QCOMPARE(QString(e.what()), QString("'x' is not a valid integer value"));
        }

        ServeGroups({{"1", "All Users", "1"}});
        // This builds on the same frame after the failed attempt; BuildList() picks the newest
        // row, so it doesn't matter what the first one left behind.
        TTabControl* tc = BuildList();
        QTreeWidget* picker = TreeOf(tc, 1);
        ServeGroups({{"1", "All Users", "1"}, {"x", "Broken", "1"}});
        QTest::mouseClick(RefreshOf(tc, 1), Qt::LeftButton);
        QCOMPARE(messages_, QStringList({"'x' is not a valid integer value"}));
        QTreeWidgetItem* all = ItemNamed(picker, "All Users");
        QVERIFY(all);
        // Whatever keeps a refresh from storing its own check changes has to be lifted even when
        // the refresh stops on an error. Otherwise this change would be lost without notice.
        all->setCheckState(0, Qt::Unchecked);
        QCOMPARE(Checked("ep-usergroups-1-1"), QString("false"));
    }

    // Covers three kinds of useless reply: an HTTP error, HTTP 200 with a response code other than
    // "0", and a body that can't be parsed.
    void unavailableServerLeavesTheTreeEmpty_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("refused with 401") << 401 << R"({"Response":{"code":"20","message":"Login required"}})";
        QTest::newRow("refused with a code") << 200 << R"({"Response":{"code":"1","message":"Refused"}})";
        QTest::newRow("not JSON") << 200 << "<html>";
    }
    void unavailableServerLeavesTheTreeEmpty() {
        QFETCH(int, status);
        QFETCH(QString, body);
        Put("ep-api-url-1", "https://one");
        // Only the groups request is spoilt. The login from init() still stands, so the later
        // refresh can succeed without a new one.
        server_->Reply("GET", "/api/user_groups", {status, {}, body.toStdString(), {}});
        TTabControl* tc = BuildList();
        QTreeWidget* picker = TreeOf(tc, 1);
        QCOMPARE(picker->topLevelItemCount(), 0);
        QVERIFY(messages_.isEmpty());

        ServeGroups({{"1", "All Users", "1"}});
        QTest::mouseClick(RefreshOf(tc, 1), Qt::LeftButton);
        QCOMPARE(Describe(picker), QStringList({"All Users[x]"}));
        // The tooltip is where an empty tree gives its reason, as unreachableServer() checks, so a
        // filled tree must not show one.
        QVERIFY(picker->toolTip().isEmpty());
        picker->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(Checked("ep-usergroups-1-1"), QString("false"));
    }

    // A server that can't be reached at all (the client never logged in, or the server is gone):
    // an empty tree that says why, and no failure.
    void unreachableServer() {
        Put("ep-api-url-1", "https://one");
        // The client has logged in by now and still holds its session, so what fails here is the
        // connection and not the account.
        server_.reset();
        TTabControl* tc = BuildList();
        QTreeWidget* picker = TreeOf(tc, 1);
        QCOMPARE(picker->topLevelItemCount(), 0);
        QVERIFY(!picker->toolTip().isEmpty());
        QVERIFY(messages_.isEmpty());

        NewFrame();  // a client that never logged in
        // The row, tabs and tree are fetched again from the new frame; the earlier pointers belong
        // to the old one.
        tc = BuildList();
        QCOMPARE(TreeOf(tc, 1)->topLevelItemCount(), 0);
        QVERIFY(messages_.isEmpty());
    }
};

// Provides main() with the QApplication that widgets need. The include below must follow the
// class, because the generated code for a Q_OBJECT class in a .cpp file needs its full definition.
QTEST_MAIN(ApiUrlListTest)
#include "ApiUrlList_test.moc"
