// The API credential editors: a URL with user name and password, an OAuth 2 client, and the
// tabbed lists of accounts, API keys and devices. Every field is bound to one value of the
// settings folder through the settings-row routines; keys and passwords are stored scrambled.

#include "config_frame/TFAppConfig.h"
#include "config_frame/FrameText.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"
#include "config_frame/TWrappingButton.h"
#include "config_frame/TabbedList.h"
#include "platform/base/Exception.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
using frame_text::N;
using frame_text::Q;
std::string Nom(const TTabControl* tc) { return TagString(tc).toStdString(); }

constexpr const char* kEntryURL = "https://";  // URL default of entries added with "+"
}  // namespace

// The value names are suffixes supplied by the caller and appended to nom. An empty tipus leaves
// out the type list, and a doc_height of zero or less leaves out the text at the bottom.
void TFAppConfig::API_BasicAuthenticator(const std::string& nom, const std::string& descripcio,
                                         const std::string& tipus, int doc_height,
                                         const std::string& doc_text, const std::string& _url_key,
                                         const std::string& _url_desc,
                                         const std::string& _username_key,
                                         const std::string& _username_desc,
                                         const std::string& _password_key,
                                         const std::string& _password_desc) {
    // The type list takes 43 pixels and pushes the edits below it down by as much. With a type
    // list and a text of 60 the row is 116 + 43 + 60 = 219 high; with neither it is 116.
    const int d = tipus.empty() ? 0 : 43;
    const int height = 116 + d + (doc_height > 0 ? doc_height : 0);
    BuildRow(descripcio, height, [&](TRegistry& reg, TListBoxItem* row) {
        if (!tipus.empty()) AddComboBox(reg, row, nom + "-api-type", "Type", tipus, 16, 22, 150, "");
        // A default that isn't empty is written to the settings while the row is built, so this
        // value exists even if nobody types in it. The user name and password have empty defaults
        // and write nothing until edited.
        AddLabelledEdit(reg, row, nom + _url_key, _url_desc, "https://", 16, 22 + d, 289, false, 0);
        AddLabelledEdit(reg, row, nom + _username_key, _username_desc, "", 16, 66 + d, 105, false, 0);
        AddLabelledEdit(reg, row, nom + _password_key, _password_desc, "", 128, 66 + d, 177, true, 0);
        if (doc_height > 0) {
            auto* doc = new QLabel(Q(doc_text), row);
            doc->setObjectName("doc");
            doc->setWordWrap(true);
            doc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            row->DockChild(doc, TListBoxItem::Dock::Bottom, doc_height - 6, QMargins(16, 0, 16, 7));
        }
    });
}

void TFAppConfig::API_OAuth2(const std::string& nom, const std::string& descripcio,
                             const std::string& _url, const std::string& _grant_type) {
    BuildRow(descripcio, 159, [&](TRegistry& reg, TListBoxItem* row) {
        AddLabelledEdit(reg, row, nom + "-api-url", "URL", _url, 16, 22, 289, false, 0);
        AddLabelledEdit(reg, row, nom + "-api-oauth2-grant-type", "Grant Type", _grant_type, 315, 22,
                        149, false, 0);
        AddLabelledEdit(reg, row, nom + "-api-oauth2-client-id", "Client Id.", "", 16, 65, 448, false, 0);
        // Masked on screen, yet stored as typed: the programs that read the secret expect it plain.
        QLineEdit* secret = AddLabelledEdit(reg, row, nom + "-api-oauth2-client-secret",
                                            "Client Secret", "", 16, 108, 448, false, 0);
        // Changes the display only. The edit was bound with password false, so its numeric tag is
        // 0 and EditChangeTracking writes the text without scrambling. Passing true to
        // AddLabelledEdit instead would change the stored form.
        secret->setEchoMode(QLineEdit::Password);
        AttachPasswordShowButton(secret, 22, 0);
    });
}

void TFAppConfig::API_Multi_OAuth2(const std::string& nom, const std::string& descripcio,
                                   TFAppConfig_AccesAplicacio procedure_verify_access,
                                   const std::string& _url, bool _multi_account) {
    // Assigned inside the function given to BuildRow, which runs it before returning and throws if
    // it fails. The pointer is therefore set whenever the connect below is reached.
    TTabControl* tc = nullptr;
    BuildRow(descripcio, 158, [&](TRegistry& reg, TListBoxItem* row) {
        tc = AddTabbedListControl(row, nom, 0);
        tc->OnClick = std::move(procedure_verify_access);
        // A folder of the single-account editor becomes account 1; the old values stay.
        if (reg.ReadString(nom + "-api-url-1").empty() && !reg.ReadString(nom + "-api-url").empty()) {
            for (const char* value : {"-api-url", "-api-access-token", "-api-refresh-token"})
                reg.WriteString(nom + value + "-1", reg.ReadString(nom + value));
        }
        BuildStoredEntries(reg, tc, "-api-name-",
                           [&](int i) { API_Multi_OAuth2_AddTTabItem(reg, tc, i, _url); });
        if (_multi_account) AppendCommandTabs(tc, TCommandTabOrder::AddThenRemove);
    });
    // tc is captured by value because the local variable is gone by the time the signal fires.
    connect(tc, &TTabControl::Change, this,
            Guarded([this, tc] { API_Multi_OAuth2_TabControlChange(tc); }));
}

// Adds the page of account i. For the prefix "x" and i = 2 the name is bound to "x-api-name-2".
// Used both for stored accounts, with the builder's URL default, and for accounts added later,
// with kEntryURL.
QWidget* TFAppConfig::API_Multi_OAuth2_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                                   const std::string& _url) {
    const std::string nom = Nom(tc);
    return BuildEntryTab(tc, Q(N(i)), [&](QWidget* page) {
        AddLabelledEdit(Reg, page, nom + "-api-name-" + N(i), "Name", "", 16, 11, 90, false, 0);
        AddLabelledEdit(Reg, page, nom + "-api-url-" + N(i), "URL", _url, 111, 11, 300, false, 0);
        // The tab control's click handler is read when the button is clicked, not copied now.
        AddActionButton(page, "Test", nom, i,
                        [tc](QObject* sender) {
                            // Without a handler the click does nothing. The sender is the button,
                            // whose text tag holds the prefix and whose numeric tag holds the
                            // account number, so one handler can serve all the tabs.
                            if (tc->OnClick) tc->OnClick(sender);
                        },
                        416, 29, 22, 30);
        // The true argument makes this a password edit, so the key is masked and stored scrambled.
        AddLabelledEdit(Reg, page, nom + "-api-key-" + N(i), "API Key (deperecated soon)", "", 16, 54,
                        448, true, 0);
    });
}

// The name suffix must match the one given to BuildStoredEntries, since both address the same
// numbered entries. The URL default passed to the builder isn't kept, which is why kEntryURL is
// used here.
void TFAppConfig::API_Multi_OAuth2_TabControlChange(QObject* Sender) {
    TabbedListChange(Sender, "-api-name-", [this](TRegistry& reg, TTabControl* tc, int i) {
        return API_Multi_OAuth2_AddTTabItem(reg, tc, i, kEntryURL);
    });
}

// Follows the same steps as API_Multi_OAuth2, without the test button and without taking over
// values from a single-account folder. With isMulti false no command tabs are appended.
void TFAppConfig::API_Multi_APIKey(const std::string& nom, const std::string& descripcio,
                                   const std::string& _url, bool isMulti) {
    TTabControl* tc = nullptr;
    BuildRow(descripcio, 158, [&](TRegistry& reg, TListBoxItem* row) {
        tc = AddTabbedListControl(row, nom, 0);
        BuildStoredEntries(reg, tc, "-api-name-",
                           [&](int i) { API_Multi_APIKey_AddTTabItem(reg, tc, i, _url); });
        if (isMulti) AppendCommandTabs(tc, TCommandTabOrder::AddThenRemove);
    });
    connect(tc, &TTabControl::Change, this,
            Guarded([this, tc] { API_Multi_APIKey_TabControlChange(tc); }));
}

// The numbered value names follow the same pattern as for the OAuth 2 accounts, so the two kinds
// of list need different prefixes to live in one settings folder.
QWidget* TFAppConfig::API_Multi_APIKey_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                                   const std::string& _url) {
    const std::string nom = Nom(tc);
    return BuildEntryTab(tc, Q(N(i)), [&](QWidget* page) {
        AddLabelledEdit(Reg, page, nom + "-api-name-" + N(i), "Name", "", 16, 11, 100, false, 0);
        AddLabelledEdit(Reg, page, nom + "-api-url-" + N(i), "URL", _url, 126, 11, 319, false, 0);
        AddLabelledEdit(Reg, page, nom + "-api-key-" + N(i), "API Key", "", 16, 54, 429, true, 0);
    });
}

void TFAppConfig::API_Multi_APIKey_TabControlChange(QObject* Sender) {
    TabbedListChange(Sender, "-api-name-", [this](TRegistry& reg, TTabControl* tc, int i) {
        return API_Multi_APIKey_AddTTabItem(reg, tc, i, kEntryURL);
    });
}

// Entries are found by their IP value, as devices have no name field. The command tabs are
// appended in every case; no parameter turns them off.
void TFAppConfig::API_Multi_IPPort(const std::string& nom, const std::string& descripcio,
                                   const std::string& tipus, bool es_1_main) {
    TTabControl* tc = nullptr;
    BuildRow(descripcio, 121, [&](TRegistry& reg, TListBoxItem* row) {
        tc = AddTabbedListControl(row, nom, 0);
        // Hint serves as storage here: the change handler reads the type list back from it when it
        // builds a new tab.
        tc->Hint = Q(tipus);  // for the devices added later
        // Only device 1 can be the main device.
        BuildStoredEntries(reg, tc, "-api-ip-", [&](int i) {
            API_Multi_IPPort_AddTTabItem(reg, tc, tipus, i, i == 1 && es_1_main);
        });
        AppendCommandTabs(tc, TCommandTabOrder::AddThenRemove);
    });
    connect(tc, &TTabControl::Change, this,
            Guarded([this, tc] { API_Multi_IPPort_TabControlChange(tc); }));
}

QWidget* TFAppConfig::API_Multi_IPPort_AddTTabItem(TRegistry& Reg, TTabControl* tc,
                                                   const std::string& tipus, int i, bool es_main) {
    const std::string nom = Nom(tc);
    // Device 1 as main device reads "1 (Main Device)", any other just its number. The mark is part
    // of the caption only; it isn't written to the settings here.
    const QString caption = Q(N(i)) + (es_main ? QStringLiteral(" (Main Device)") : QString());
    return BuildEntryTab(tc, caption, [&](QWidget* page) {
        // The IP and port defaults are stored as soon as the tab is built, so a new device has an
        // IP value before anything is typed.
        AddLabelledEdit(Reg, page, nom + "-api-ip-" + N(i), "IP", "192.168.1.10", 16, 11, 100, false, 0);
        AddLabelledEdit(Reg, page, nom + "-api-port-" + N(i), "Port", "9922", 126, 11, 60, false, 0);
        // With an empty default the list shows no selection until a type has been stored, and
        // nothing is written for it.
        if (!tipus.empty())
            AddComboBox(Reg, page, nom + "-api-type-" + N(i), "Type", tipus, 196, 11, 100, "");
    });
}

// Passes false for the main device, so a tab added here never gets that mark, whatever its number.
void TFAppConfig::API_Multi_IPPort_TabControlChange(QObject* Sender) {
    TabbedListChange(Sender, "-api-ip-", [this](TRegistry& reg, TTabControl* tc, int i) {
        return API_Multi_IPPort_AddTTabItem(reg, tc, tc->Hint.toStdString(), i, false);
    });
}

// Collects the account names before touching the combo box, so a failed read adds no items to it.
void TFAppConfig::API_Multi_OAuth2_GetList(const std::string& _nom, QComboBox* cbx) {
    try {
        TAPIRegistry reg(registry_folder, true);
        // Account 1 is listed even when its name is empty. That keeps the positions in step with
        // the numbers: index 0 is account 1, index 1 is account 2.
        QStringList names{Q(reg.ReadString(_nom + "-api-name-1"))};
        for (int i = 2;; ++i) {
            const std::string name = reg.ReadString(_nom + "-api-name-" + N(i));
            // The first empty name ends the list, and this is the loop's only normal way out. With
            // names 1, 2 and 4 filled in, the result holds 1 and 2.
            if (name.empty()) break;
            names << Q(name);
        }
        AppendItemsSelectFirst(cbx, names);
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

// Height comes before width in the parameters, while setGeometry takes them the other way round:
// the arguments 416, 29, 22, 30 give a button 30 wide and 22 high.
TWrappingButton* TFAppConfig::AddActionButton(QWidget* parent, const std::string& caption,
                                              const std::string& text_tag, int numeric_tag,
                                              TFAppConfig_AccesAplicacio click, int x, int y,
                                              int height, int width) {
    auto* button = new TWrappingButton(parent);
    button->setGeometry(x, y, width, height);
    button->SetCaption(Q(caption));
    // Both tags are there for the click function, which receives the button as its only argument.
    SetTagString(button, Q(text_tag));
    SetTag(button, numeric_tag);
    // The function is moved into the connection, which keeps it alive as long as the button. An
    // empty function is accepted and makes the click do nothing.
    connect(button, &QPushButton::clicked, this,
            Guarded([button, click = std::move(click)](auto&&...) {
                if (click) click(button);
            }));
    return button;
}
