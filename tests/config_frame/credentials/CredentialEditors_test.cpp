// The API credential editors on a hosted frame: where their fields stand, what they store when
// built and on every change, the single-account migration, and the tabbed lists' "+" and "-".

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "widgets/ControlTags.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"
#include "config_frame/TWrappingButton.h"
#include "tests/config_frame/support/HostedFrame.h"
#include "tests/config_frame/support/TabbedListDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <string>

namespace {
// Needed beside Read because a removed entry's key value is emptied, not deleted: it still exists
// but reads as an empty string.
bool Exists(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}
// Returns the raw stored text, so a password or API key comes back in its scrambled form;
// ReadUnscrambled decodes those.
QString Read(const std::string& name) { return QString::fromStdString(TAPIRegistry::GetString(registry_folder, name)); }
QString ReadUnscrambled(const std::string& name) {
    return QString::fromStdString(
        TCrypt::DecodePWDEx(TAPIRegistry::GetString(registry_folder, name), TCrypt::ScramblerKey()));
}
// Writes straight to the store, past the editors. Most cases call it before the frame builds its
// rows, so that the new editors pick the value up.
void Put(const std::string& name, const std::string& value) { TAPIRegistry::SetString(registry_folder, name, value); }

// The control bound to the value `name` below `parent`.
template <class W>
W* Bound(QWidget* parent, const std::string& name) {
    // The search covers nested children too, so a tab control can be passed and a field on one of
    // its pages is found. The first match wins.
    for (W* w : parent->findChildren<W*>())
        if (TagString(w) == QString::fromStdString(name)) return w;
    // Null is an expected answer: cases compare it with nullptr to prove that a list without types
    // builds no combo box.
    return nullptr;
}

// The label whose text is `text` below `parent`.
QLabel* LabelOf(QWidget* parent, const QString& text) {
    // The whole text must match, so a changed caption shows up as a null label.
    for (QLabel* l : parent->findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}

// One of the three tabbed lists, as a test sees it.
struct ListKind {
    // Takes the frame as an argument instead of capturing it, because a case builds the same list
    // again on the frame that NewFrame puts in place.
    std::function<void(TFAppConfig*)> build;
    // For devices this equals url, as the IP address is itself the key value. The cases compare
    // the two strings to choose their expectations.
    std::string key;       // the value name of an entry's key value, without the number
    std::string url;       // the URL (or IP) value name, without the number
    QString addedDefault;  // what "+" stores under url + number
};
}  // namespace

// Makes ListKind usable as a QTest data column, whose cells travel as QVariant. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ListKind)

class CredentialEditorsTest : public QObject, HostedFrame {
    Q_OBJECT

    TListBoxItem* LastRow() {
        // Precondition: the case has already added a row through one of the frame's API_ calls,
        // since back() on an empty container is undefined.
        TListBoxItem* row = frame_->lbiSettings.back();
        // No access control, components shown: the combination that makes the host's own rows
        // visible. The fixed size and the show give the row a real width before geometry is
        // compared and clicks are sent.
        frame_->VisualitzarSettings(false, true);
        window_->resize(560, 800);
        window_->show();
        return row;
    }

private slots:
    // QTest finds these three slots by name. The first runs once, while init and cleanup run
    // around every data row, so rows of one table don't share what BeginTest sets up.
    void initTestCase() { BeginSuite(); }
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // The expected heights add up: 116 for the plain row, 43 more for a type list, plus the text
    // height when positive. With both, 116 + 43 + 40 = 199. The URL label moves only with the type
    // list, 22 + 43 = 65, because the text block sits below the fields.
    void basicAuthenticatorLayout_data() {
        QTest::addColumn<QString>("tipus");
        QTest::addColumn<int>("docHeight");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("urlLabelY");
        QTest::newRow("plain") << "" << 0 << 116 << 22;
        QTest::newRow("type list") << "A;B" << 0 << 159 << 65;
        QTest::newRow("text block") << "" << 40 << 156 << 22;
        QTest::newRow("type list and text block") << "A;B" << 40 << 199 << 65;
        QTest::newRow("negative text height ignored") << "" << -5 << 116 << 22;
    }
    void basicAuthenticatorLayout() {
        QFETCH(QString, tipus);
        QFETCH(int, docHeight);
        QFETCH(int, rowHeight);
        QFETCH(int, urlLabelY);
        frame_->API_BasicAuthenticator("svc", "Web service", tipus.toStdString(), docHeight,
                                       "How to reach it", "-url", "Address", "-user", "User",
                                       "-pass", "Password");
        TListBoxItem* row = LastRow();
        QCOMPARE(row->ItemHeight(), rowHeight);
        // The shift caused by the type list: 0 without it, 43 with it. The user and password
        // fields then stand at 84 or 127.
        const int d = urlLabelY - 22;

        QCOMPARE(LabelOf(row, "Address")->geometry().topLeft(), QPoint(16, urlLabelY));
        QCOMPARE(Bound<QLineEdit>(row, "svc-url")->geometry(), QRect(16, urlLabelY + 18, 289, 22));
        QCOMPARE(Bound<QLineEdit>(row, "svc-user")->geometry(), QRect(16, 84 + d, 105, 22));
        QCOMPARE(Bound<QLineEdit>(row, "svc-pass")->geometry(), QRect(128, 84 + d, 177, 22));

        // The combo exists only when a type string was given; "A;B" is split at the semicolon into
        // two items.
        auto* combo = Bound<QComboBox>(row, "svc-api-type");
        QCOMPARE(combo != nullptr, !tipus.isEmpty());
        if (combo) {
            QCOMPARE(combo->geometry(), QRect(16, 40, 150, 22));
            QCOMPARE(combo->count(), 2);
            QCOMPARE(combo->currentIndex(), -1);  // no default
        }
        // With no type chosen, building the row must not write a type value, whether or not the
        // combo exists.
        QVERIFY(!Exists("svc-api-type"));

        // Found by object name, as the text block carries no value name. Both a zero and a
        // negative height leave it out.
        auto* doc = row->findChild<QLabel*>("doc");
        QCOMPARE(doc != nullptr, docHeight > 0);
        if (doc) {
            QCOMPARE(doc->text(), QString("How to reach it"));
            // The block is placed from the row's bottom: 7 pixels of margin and 6 less than the
            // height asked for. For the 156 row that is y = 156 - 7 - 34 = 115, for the 199 row
            // 158.
            QCOMPARE(doc->geometry(), QRect(16, rowHeight - 7 - (docHeight - 6), row->width() - 32, docHeight - 6));
            QVERIFY(doc->wordWrap());
        }
    }

    // The URL's default is stored at once; the password only once typed, and then scrambled.
    void basicAuthenticatorStores() {
        frame_->API_BasicAuthenticator("svc", "Web service", "", 0, "", "-url", "URL", "-user", "User",
                                       "-pass", "Password");
        TListBoxItem* row = LastRow();
        // The call passes no URL, so this start value comes from the frame itself and is written
        // during the build, before anything is typed.
        QCOMPARE(Read("svc-url"), QString("https://"));
        QVERIFY(!Exists("svc-user"));
        QVERIFY(!Exists("svc-pass"));

        QLineEdit* pass = Bound<QLineEdit>(row, "svc-pass");
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        // Every key press is a change that stores the field again, so after the last one the store
        // holds the whole password and not just its final letter.
        QTest::keyClicks(pass, "s3cr3t");
        // Two checks are needed: the raw value must differ from the typed text, and decoding it
        // must give that text back.
        QVERIFY(Read("svc-pass") != "s3cr3t");
        QCOMPARE(ReadUnscrambled("svc-pass"), QString("s3cr3t"));
        QTest::keyClicks(Bound<QLineEdit>(row, "svc-user"), "bob");
        QCOMPARE(Read("svc-user"), QString("bob"));
    }

    void oauth2() {
        // Stored before the build, so the case also shows that an existing secret is loaded and
        // not overwritten.
        Put("o-api-oauth2-client-secret", "kept");
        frame_->API_OAuth2("o", "OAuth", "https://auth.example/token", "client_credentials");
        TListBoxItem* row = LastRow();
        QCOMPARE(row->ItemHeight(), 159);
        // A null stored means that building the row must leave the value absent, as for the client
        // id, which has neither a default nor an earlier value.
        struct Field { const char* name; QRect geometry; const char* stored; };
        const Field fields[] = {
            {"o-api-url", {16, 40, 289, 22}, "https://auth.example/token"},
            {"o-api-oauth2-grant-type", {315, 40, 149, 22}, "client_credentials"},
            {"o-api-oauth2-client-id", {16, 83, 448, 22}, nullptr},
            {"o-api-oauth2-client-secret", {16, 126, 448, 22}, "kept"},
        };
        for (const Field& f : fields) {
            QLineEdit* edit = Bound<QLineEdit>(row, f.name);
            // Stops here with the field's name if it isn't found, before the pointer is used.
            QVERIFY2(edit, f.name);
            QCOMPARE(edit->geometry(), f.geometry);
            QCOMPARE(Exists(f.name), f.stored != nullptr);
            if (f.stored) QCOMPARE(Read(f.name), QString(f.stored));
        }
        // The secret is masked with a show button, shown and stored as typed (never scrambled).
        QLineEdit* secret = Bound<QLineEdit>(row, "o-api-oauth2-client-secret");
        QCOMPARE(secret->text(), QString("kept"));
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
        // The typed character lands behind the loaded text, so "kept" becomes "kept!" in the
        // store. An unchanged prefix shows the secret isn't encoded on its way back.
        QTest::keyClicks(secret, "!");
        QCOMPARE(Read("o-api-oauth2-client-secret"), QString("kept!"));
        // The show button is a child of the line edit itself, so searching the secret field can't
        // pick up a button from elsewhere in the row.
        auto* show = secret->findChild<QToolButton*>();
        QVERIFY(show);
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(secret->echoMode(), QLineEdit::Normal);
        QCOMPARE(Bound<QLineEdit>(row, "o-api-oauth2-client-id")->echoMode(), QLineEdit::Normal);
    }

    // Account 1's URL decides. If it is missing and an unnumbered URL exists, the URL and both
    // tokens are copied to the "-1" names. If it is present, nothing is copied, not even the
    // tokens that account 1 lacks. With neither, the default URL is used.
    void oauth2AccountMigration_data() {
        QTest::addColumn<QString>("oldUrl");
        QTest::addColumn<QString>("url1");
        QTest::addColumn<QString>("shownUrl");
        QTest::addColumn<bool>("migrated");
        QTest::newRow("single account copied to account 1") << "https://old" << "" << "https://old" << true;
        QTest::newRow("account 1 already there") << "https://old" << "https://new" << "https://new" << false;
        QTest::newRow("nothing to migrate") << "" << "" << "https://default" << false;
    }
    void oauth2AccountMigration() {
        QFETCH(QString, oldUrl);
        QFETCH(QString, url1);
        QFETCH(QString, shownUrl);
        QFETCH(bool, migrated);
        // The single account's values carry no number. They go in before the build, as the copying
        // happens while the list is being built.
        if (!oldUrl.isEmpty()) {
            Put("m-api-url", oldUrl.toStdString());
            Put("m-api-access-token", "AT");
            Put("m-api-refresh-token", "RT");
        }
        if (!url1.isEmpty()) Put("m-api-url-1", url1.toStdString());
        frame_->API_Multi_OAuth2("m", "Accounts", {}, "https://default", true);
        TTabControl* tc = TabsOf(LastRow());
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));
        QCOMPARE(Bound<QLineEdit>(tc, "m-api-url-1")->text(), shownUrl);
        // The shown URL must also be in the store, including the default of the last row, which
        // nobody typed.
        QCOMPARE(Read("m-api-url-1"), shownUrl);
        QCOMPARE(Exists("m-api-access-token-1"), migrated);
        QCOMPARE(Exists("m-api-refresh-token-1"), migrated);
        if (migrated) {
            QCOMPARE(Read("m-api-access-token-1"), QString("AT"));
            QCOMPARE(Read("m-api-refresh-token-1"), QString("RT"));
        }
        // Copied, not moved: the unnumbered URL must read the same after the build.
        if (!oldUrl.isEmpty()) QCOMPARE(Read("m-api-url"), oldUrl);  // the old values stay
    }

    // Both list kinds use the same value names and row height. They differ in field widths, the
    // key's label and the test button.
    void entryTabFields_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("accounts") << 0;
        QTest::newRow("API keys") << 1;
    }
    void entryTabFields() {
        QFETCH(int, kind);
        if (kind == 0)
            frame_->API_Multi_OAuth2("k", "Accounts", {}, "https://x", true);
        else
            frame_->API_Multi_APIKey("k", "Keys", "https://x", true);
        TListBoxItem* row = LastRow();
        QCOMPARE(row->ItemHeight(), 158);
        TTabControl* tc = TabsOf(row);
        // The tab control's text tag holds the prefix of its value names. Its number tag is the
        // guard flag, which must be back at 0 once the build is over.
        QCOMPARE(TagString(tc), QString("k"));
        QCOMPARE(Tag(tc), 0);
        QWidget* page = tc->widget(0);
        // The account fields are packed tighter to make room for the test button: the URL ends at
        // 111 + 300 = 411 and the button starts at 416. Without a button the URL may run to 126 +
        // 319 = 445, level with the key field's right edge.
        const QRect name = kind == 0 ? QRect(16, 29, 90, 22) : QRect(16, 29, 100, 22);
        const QRect url = kind == 0 ? QRect(111, 29, 300, 22) : QRect(126, 29, 319, 22);
        const QRect key = kind == 0 ? QRect(16, 72, 448, 22) : QRect(16, 72, 429, 22);
        QCOMPARE(Bound<QLineEdit>(page, "k-api-name-1")->geometry(), name);
        QCOMPARE(Bound<QLineEdit>(page, "k-api-url-1")->geometry(), url);
        QLineEdit* keyEdit = Bound<QLineEdit>(page, "k-api-key-1");
        QCOMPARE(keyEdit->geometry(), key);
        QCOMPARE(keyEdit->echoMode(), QLineEdit::Password);
        QVERIFY(keyEdit->findChild<QToolButton*>());
        QVERIFY(LabelOf(page, kind == 0 ? "API Key (deperecated soon)" : "API Key"));
        QTest::keyClicks(keyEdit, "K-123");
        // Unlike the client secret of API_OAuth2, a list entry's key is scrambled, so the raw text
        // must differ and only the decoded one match.
        QVERIFY(Read("k-api-key-1") != "K-123");
        QCOMPARE(ReadUnscrambled("k-api-key-1"), QString("K-123"));
        // Only account entries have a test button; a list of API keys must give null here.
        auto* test = page->findChild<TWrappingButton*>();
        QCOMPARE(test != nullptr, kind == 0);
        if (test) {
            QCOMPARE(test->geometry(), QRect(416, 29, 30, 22));
            QCOMPARE(test->Caption(), QString("Test"));
        }
    }

    void ipPortEntryTab_data() {
        QTest::addColumn<QString>("tipus");
        QTest::addColumn<bool>("main");
        QTest::newRow("with types, main device") << "Reader;Controller" << true;
        QTest::newRow("no types") << "" << false;
    }
    void ipPortEntryTab() {
        QFETCH(QString, tipus);
        QFETCH(bool, main);
        // The last argument only adds the suffix to the first tab's caption; the value names stay
        // "d-api-ip-1" and so on.
        frame_->API_Multi_IPPort("d", "Devices", tipus.toStdString(), main);
        TListBoxItem* row = LastRow();
        QCOMPARE(row->ItemHeight(), 121);
        TTabControl* tc = TabsOf(row);
        QCOMPARE(Captions(tc), QStringList({main ? "1 (Main Device)" : "1", "+", "-"}));
        QCOMPARE(Bound<QLineEdit>(tc, "d-api-ip-1")->geometry(), QRect(16, 29, 100, 22));
        QCOMPARE(Bound<QLineEdit>(tc, "d-api-port-1")->geometry(), QRect(126, 29, 60, 22));
        // Address and port defaults are written while the tab is built, so both can be read
        // without touching a field.
        QCOMPARE(Read("d-api-ip-1"), QString("192.168.1.10"));
        QCOMPARE(Read("d-api-port-1"), QString("9922"));
        auto* type = Bound<QComboBox>(tc, "d-api-type-1");
        QCOMPARE(type != nullptr, !tipus.isEmpty());
        if (type) QCOMPARE(type->geometry(), QRect(196, 29, 100, 22));

        // Devices added later never carry the main-device suffix, and keep the type list.
        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({main ? "1 (Main Device)" : "1", "2", "+", "-"}));
        QCOMPARE(Bound<QComboBox>(tc, "d-api-type-2") != nullptr, !tipus.isEmpty());
        QCOMPARE(Read("d-api-ip-2"), QString("192.168.1.10"));
    }

    // "+" and "-" on each list: numbering without gaps, the key value cleared on removal and the
    // other values kept for an entry added again with the same number.
    void addAndRemoveEntries_data() {
        // The first two lists keep name and URL apart, so clearing the name leaves the URL. A
        // device has one value in both roles, and its default address is put back when an entry is
        // added or built.
        QTest::addColumn<ListKind>("kind");
        QTest::newRow("accounts") << ListKind{[](TFAppConfig* f) { f->API_Multi_OAuth2("l", "Accounts", {}, "https://first", true); },
                                              "l-api-name-", "l-api-url-", "https://"};
        QTest::newRow("API keys") << ListKind{[](TFAppConfig* f) { f->API_Multi_APIKey("l", "Keys", "https://first", true); },
                                              "l-api-name-", "l-api-url-", "https://"};
        QTest::newRow("devices") << ListKind{[](TFAppConfig* f) { f->API_Multi_IPPort("l", "Devices", "", false); },
                                             "l-api-ip-", "l-api-ip-", "192.168.1.10"};
    }
    void addAndRemoveEntries() {
        QFETCH(ListKind, kind);
        const std::string key2 = kind.key + "2";
        kind.build(frame_);
        TTabControl* tc = TabsOf(LastRow());
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));

        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({"1", "2", "+", "-"}));
        // The new entry goes in front of the "+" tab and becomes the current one, at index 1. The
        // guard flag must be clear again, or the next tab change would be swallowed.
        QCOMPARE(tc->currentIndex(), 1);
        QCOMPARE(Tag(tc), 0);
        QCOMPARE(Read(kind.url + "2"), kind.addedDefault);
        QLineEdit* key = Bound<QLineEdit>(tc, key2);
        // A new device already shows its default address, so the text is selected first and the
        // typing replaces it. For the other lists the field is still empty.
        key->selectAll();
        QTest::keyClicks(key, "second");
        QCOMPARE(Read(key2), QString("second"));

        // Entry 2 survives a new start because its key value is set.
        NewFrame();
        // NewFrame changes frame_, so the list has to be built again and tc fetched from the new
        // row; the earlier pointer belongs to the old frame.
        kind.build(frame_);
        tc = TabsOf(LastRow());
        QCOMPARE(Captions(tc), QStringList({"1", "2", "+", "-"}));

        // Removes the highest-numbered entry and goes back to entry 1, not staying on a command
        // tab.
        ClickTab(tc, "-");
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));
        QCOMPARE(tc->currentIndex(), 0);
        // The value is emptied and left in place; an empty key value is enough for the next build
        // to skip the entry.
        QVERIFY(Exists(key2));
        QCOMPARE(Read(key2), QString());
        if (kind.url != kind.key) QCOMPARE(Read(kind.url + "2"), kind.addedDefault);  // kept

        // The only entry removed and added back: its key value is cleared, the rest kept.
        const std::string key1 = kind.key + "1";
        // Gives the key value some content, so that the empty read after the removal proves a
        // clearing and not a value that was blank all along.
        Put(key1, kind.key == kind.url ? "10.0.0.7" : "first");
        // Noted before the removal, to compare with what the entry shows when it is added back.
        const QString url1 = Read(kind.url + "1");
        ClickTab(tc, "-");
        QCOMPARE(Captions(tc), QStringList({"+", "-"}));
        QCOMPARE(Read(key1), QString());
        ClickTab(tc, "-");  // nothing left to remove
        QCOMPARE(Captions(tc), QStringList({"+", "-"}));
        ClickTab(tc, "+");  // the selected tab, clicked again
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));
        if (kind.url != kind.key) QCOMPARE(Bound<QLineEdit>(tc, kind.url + "1")->text(), url1);
        else QCOMPARE(Read(key1), QString("192.168.1.10"));  // the IP default written back
    }

    // Entry 1 is always built: after removing the only entry, the next build shows it again
    // with its key value empty (a device's IP default is written back).
    void onlyEntryRemovedComesBackEmpty_data() { addAndRemoveEntries_data(); }
    void onlyEntryRemovedComesBackEmpty() {
        QFETCH(ListKind, kind);
        const std::string key1 = kind.key + "1";
        Put(key1, kind.key == kind.url ? "10.0.0.7" : "first");
        kind.build(frame_);
        TTabControl* tc = TabsOf(LastRow());
        ClickTab(tc, "-");
        QCOMPARE(Read(key1), QString());

        NewFrame();
        kind.build(frame_);
        tc = TabsOf(LastRow());
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));
        // Expected in the field and in the store alike: empty for a name, the default address for
        // a device.
        const QString expected = kind.key == kind.url ? "192.168.1.10" : "";
        QCOMPARE(Bound<QLineEdit>(tc, key1)->text(), expected);
        QCOMPARE(Read(key1), expected);
    }

    // A "+" left without a name is not rebuilt; entries follow each other without gaps.
    void entriesRebuiltFromTheirKeyValues() {
        // Reading stops at the first number without a key value: 1 and 2 are built, 3 is missing,
        // so 4 is not reached.
        Put("r-api-name-1", "one");
        Put("r-api-name-2", "two");
        Put("r-api-name-4", "four, after a gap");
        frame_->API_Multi_APIKey("r", "Keys", "https://x", true);
        TTabControl* tc = TabsOf(LastRow());
        QCOMPARE(Captions(tc), QStringList({"1", "2", "+", "-"}));
        ClickTab(tc, "+");
        // Entry 3 now has a URL but still no name. As only the key value counts, the next build
        // ends at 2 again.
        QCOMPARE(Read("r-api-url-3"), QString("https://"));
        NewFrame();
        frame_->API_Multi_APIKey("r", "Keys", "https://x", true);
        QCOMPARE(Captions(TabsOf(LastRow())), QStringList({"1", "2", "+", "-"}));
    }

    // Without command tabs, choosing the last entry tab removes nothing.
    void singleEntryListsHaveNoCommandTabs() {
        Put("s-api-name-1", "one");
        Put("s-api-name-2", "two");
        frame_->API_Multi_OAuth2("s", "Accounts", {}, "https://x", false);
        frame_->API_Multi_APIKey("t", "Keys", "https://x", false);
        // Two rows exist here, and LastRow returns the second, so the first list is fetched on its
        // own. The LastRow call that follows only lays out and shows the window.
        TTabControl* tc = TabsOf(frame_->lbiSettings.front());
        LastRow();
        QCOMPARE(Captions(tc), QStringList({"1", "2"}));
        // Clicked twice, as "2" holds the last position, where "-" stands in a list with command
        // tabs.
        ClickTab(tc, "2");
        ClickTab(tc, "2");
        QCOMPARE(Captions(tc), QStringList({"1", "2"}));
        QCOMPARE(Read("s-api-name-2"), QString("two"));
        // The second list has nothing stored, yet entry 1 is built.
        QCOMPARE(Captions(TabsOf(frame_->lbiSettings.back())), QStringList({"1"}));
    }

    // The guard flag: a change arriving while it is set only clears it.
    void guardFlagSkipsOneChange() {
        frame_->API_Multi_APIKey("g", "Keys", "https://x", true);
        TTabControl* tc = TabsOf(LastRow());
        // Sets the guard by hand. The first click on "+" only puts the flag back to 0, and the
        // second one, on the tab already selected, adds the entry.
        SetTag(tc, -1);
        ClickTab(tc, "+");
        QCOMPARE(Tag(tc), 0);
        QCOMPARE(Captions(tc), QStringList({"1", "+", "-"}));
        ClickTab(tc, "+");
        QCOMPARE(Captions(tc), QStringList({"1", "2", "+", "-"}));
    }

    // The test buttons call the caller's handler with themselves as sender, their Tag the account.
    void testButtonCallsTheVerifier() {
        QList<int> accounts;
        // The handler records the account number of each button that calls it, so both the calls
        // and their order can be compared.
        frame_->API_Multi_OAuth2("v", "Accounts", [&](QObject* sender) { accounts << Tag(sender); },
                                 "https://x", true);
        TTabControl* tc = TabsOf(LastRow());
        // The second account is added after the build, which shows that later entries get the
        // handler too.
        ClickTab(tc, "+");
        for (int i : {1, 2}) {
            // i is the account number and i - 1 its tab index. The page is brought to the front
            // first, so that its button is visible when clicked.
            tc->setCurrentIndex(i - 1);
            auto* button = tc->widget(i - 1)->findChild<TWrappingButton*>();
            QCOMPARE(TagString(button), QString("v"));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(accounts, QList<int>({1, 2}));
        QVERIFY(messages_.isEmpty());
    }

    // Item 1 is listed whatever it holds, even nothing. From the second on, the first empty name
    // ends the list, so "a", "", "c" gives just "a".
    void accountNamesList_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty folder: one empty item") << QStringList() << QStringList({""});
        QTest::newRow("names in order") << QStringList({"a", "b", "c"}) << QStringList({"a", "b", "c"});
        QTest::newRow("stops at the first gap") << QStringList({"a", "", "c"}) << QStringList({"a"});
        QTest::newRow("empty first name still listed") << QStringList({"", "b"}) << QStringList({"", "b"});
    }
    void accountNamesList() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, items);
        // Numbers start at 1 while the list index starts at 0. A gap in the table is stored as an
        // empty value, not left out.
        for (int i = 0; i < stored.size(); ++i)
            Put("n-api-name-" + std::to_string(i + 1), stored[i].toStdString());
        QComboBox combo;
        int changes = 0;
        // Connected before the list is filled, to count the signals sent while filling.
        connect(&combo, &QComboBox::currentIndexChanged, [&](int) { ++changes; });
        frame_->API_Multi_OAuth2_GetList("n", &combo);
        QStringList got;
        for (int i = 0; i < combo.count(); ++i) got << combo.itemText(i);
        QCOMPARE(got, items);
        QCOMPARE(combo.currentIndex(), 0);
        // Putting the first item into an empty combo box selects it and sends one signal; further
        // items leave the index alone. A second signal would mean the selection moved during the
        // fill.
        QCOMPARE(changes, 1);
    }
};

// Supplies main with an application object for the widgets. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(CredentialEditorsTest)
#include "CredentialEditors_test.moc"
