// The API URL list: endpoints (a URL that may hold placeholders, an authentication choice with
// user name and password) and, per endpoint, the BioStar 2 user groups it applies to. The list is
// a tabbed list with its command tabs in the order "-", "+".

#include "config_frame/TFAppConfig.h"
#include "config_frame/FrameText.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/LabelFit.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"
#include "config_frame/TabbedList.h"
#include "config_frame/TestEndpoint.h"
#include "platform/base/Exception.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {
using frame_text::N;
using frame_text::Q;

// The note label, its dock and the tab control all take this one value, so they change together.
constexpr int kInfoHeight = 30;
}  // namespace

// The result must not be empty. A new entry gets it as its URL, and an entry counts as present
// only while its URL value holds text.
std::string TFAppConfig::DefaultTestEndpointURL() {
    // The bracketed parts are placeholders the calling program fills in; stored as they stand.
    return std::string("https://") + ORMEL_APIURL_TEST_ENDPOINT +
           "?_emplNumLink=[user_id]&_jmgDateTime=[datetime;yyyy-mm-ddThh:nn:ss]";
}

void TFAppConfig::API_Multi_APIurl(const std::string& nom, const std::string& descripcio,
                                   const std::string& info) {
    // Declared outside the lambda because the fill step sets it and the connection below needs it.
    // If building fails, BuildRow raises and the connection is never reached with a null pointer.
    TTabControl* tc = nullptr;
    BuildRow(descripcio, 238, [&](TRegistry& reg, TListBoxItem* row) {
        tc = AddTabbedListControl(row, nom, kInfoHeight);
        QLabel* note = AddWrappedLabel(row, info, 0, 0, 0, kInfoHeight);
        note->setObjectName("info");
        ApplyFontSize(note, 9);
        row->DockChild(note, TListBoxItem::Dock::Bottom, kInfoHeight, QMargins(16, 0, 0, 1));
        // The first empty URL ends the list: with URLs stored under 1, 2 and 4, only tabs 1 and 2
        // are made.
        for (int a = 1;; ++a) {
            const std::string url = reg.ReadString(nom + "-api-url-" + N(a));
            if (url.empty()) break;
            API_Multi_APIurl_AddTTabItem(reg, tc, a, url);
        }
        AppendCommandTabs(tc, TCommandTabOrder::RemoveThenAdd);
    });
    // Connected only after the row is complete, so nothing done to the tabs while building can
    // reach the handler.
    connect(tc, &TTabControl::Change, this,
            Guarded([this, tc] { API_Multi_APIurl_TabControlChange(tc); }));
}

// The value names come from the tab control's tag plus the entry number: a tag "x" and entry 2
// give "x-api-url-2" and "x-usergroups-2". _url matters only when no URL is stored yet; the memo
// then shows it and stores it at once.
QWidget* TFAppConfig::API_Multi_APIurl_AddTTabItem(TRegistry& Reg, TTabControl* tc, int i,
                                                   const std::string& _url) {
    const std::string nom = TagString(tc).toStdString();
    return BuildEntryTab(tc, Q(N(i)), [&](QWidget* page) {
        AddLabelledMemo(Reg, page, nom + "-api-url-" + N(i), "", _url, 16, 11, 266, 44, 0);
        AddComboBox(Reg, page, nom + "-api-auth-" + N(i), "Auth", "NoAuth;BasicAuth", 16, 60, 80, "");
        AddLabelledEdit(Reg, page, nom + "-api-basic-auth-username-" + N(i), "Username", "", 106, 60,
                        176, false, 0);
        AddLabelledEdit(Reg, page, nom + "-api-basic-auth-password-" + N(i), "Password", "", 16, 103,
                        236, true, 0);
        // The memo and the user name edit both end at x = 282 (16 + 266 and 106 + 176), which
        // leaves 10 pixels before the picker.
        AddUserGroupPicker(Reg, page, nom + "-usergroups-" + N(i), 292, 11, 143, 132, 9);
    });
}

void TFAppConfig::API_Multi_APIurl_TabControlChange(QObject* Sender) {
    // This must be the same key that the loading loop and API_Multi_APIurl_GetList test, since it
    // decides where the list ends.
    TabbedListChange(Sender, "-api-url-", [this](TRegistry& reg, TTabControl* tc, int i) {
        return API_Multi_APIurl_AddTTabItem(reg, tc, i, DefaultTestEndpointURL());
    });
}

void TFAppConfig::API_Multi_APIurl_GetList(const std::string& _nom, QComboBox* cbx) {
    try {
        TAPIRegistry reg(registry_folder, true);
        // The numbers are gathered before the combo is touched, so a failed read leaves it as it
        // was. URLs stored under 1 and 2 give "1" and "2".
        QStringList numbers;
        for (int b = 1; !reg.ReadString(_nom + "-api-url-" + N(b)).empty(); ++b) numbers << Q(N(b));
        AppendItemsSelectFirst(cbx, numbers);
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

QLabel* TFAppConfig::AddWrappedLabel(QWidget* parent, const std::string& text, int x, int y,
                                     int width, int height) {
    auto* label = new QLabel(Q(text), parent);
    label->setGeometry(x, y, width, height);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Any markup in the text is shown literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPlainTextEdit* TFAppConfig::AddLabelledMemo(TRegistry& Reg, QWidget* parent,
                                             const std::string& name, const std::string& label,
                                             const std::string& _default, int x, int y, int width,
                                             int memo_height, int font_size) {
    // From here on y is the top of the memo, as returned by the label helper.
    y = AddSizedFieldLabel(parent, Q(label), x, y, width, font_size);
    auto* memo = new QPlainTextEdit(parent);
    ApplyFontSize(memo, font_size);
    memo->setGeometry(x, y, width, memo_height);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    SetTagString(memo, Q(name));
    // Loaded before the signal is connected, so showing a stored text does not write it back.
    memo->setPlainText(Q(Reg.ReadString(name)));
    connect(memo, &QPlainTextEdit::textChanged, this,
            Guarded([this, memo] { MemoChangeTracking(memo); }));
    if (memo->toPlainText().isEmpty() && !_default.empty()) {
        // Stored at once; called directly so that a failure reaches the builder.
        {
            // Without the block, the handler connected above would store the default a first time,
            // before the direct call below.
            const QSignalBlocker block(memo);
            memo->setPlainText(Q(_default));
        }
        MemoChangeTracking(memo);
    }
    return memo;
}

// Each change writes the whole text under the name in the memo's tag, through a store opened just
// for that write. An emptied memo is stored as empty text: clearing the URL of entry 2 of 3 makes
// the next load stop after entry 1.
void TFAppConfig::MemoChangeTracking(QObject* Sender) {
    auto* memo = qobject_cast<QPlainTextEdit*>(Sender);
    if (!memo) return;
    try {
        TAPIRegistry reg(registry_folder, true);
        reg.WriteString(TagString(memo).toStdString(), memo->toPlainText().toStdString());
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
