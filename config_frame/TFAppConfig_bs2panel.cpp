// The BioStar 2 connection panel (LBI_bs2_api): loading, the login test and saving.

#include "config_frame/TFAppConfig.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "bs2_api/TDM_BS2API.h"
#include "config_frame/Bs2LegacyUrl.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ControlTags.h"
#include "config_frame/LocalAddresses.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "platform/base/Exception.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

namespace {
// Runs the BioStar 2 login row and uses its login test as the gate for the rest of the settings
// window. The panel is built, filled from the settings folder and tested at once through the same
// handler that the button and the Enter key use. A passed test saves what the edits hold and shows
// the other rows and side panels; a failed one hides them. The result is kept as 1 or 0 in the
// numeric tag of LBI_bs2_api, which then decides whether Btn_AccesAplicacio is enabled. The edits
// are the only source for both the login and the save, so they must be filled before the test
// runs.
const QColor kHeaderRed(0xFF, 0x00, 0x00);
const QColor kHeaderGreen(0x00, 0x80, 0x00);
constexpr const char* kHeader = "BIOSTAR2 API COMMUNICATION";
constexpr const char* kHeaderUnavailable = "BIOSTAR2 API COMMUNICATION - UNAVAILABLE";

void SetLabelColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(geometry);
    return e;
}

// The width at which `text` shows whole in `edit`, in its font, within its text margins, its
// style's frame and padding, and `reserved` pixels more on the right (a button inside the edit).
int WidthShowing(const QLineEdit* edit, const QString& text, int reserved) {
    constexpr int kInnerMargin = 2;  // QLineEdit's own gap on either side of its text
    const QMargins text_margins = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    const int inner = edit->fontMetrics().horizontalAdvance(text) + 2 * kInnerMargin + text_margins.left() +
                      std::max(text_margins.right(), reserved) + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit->height()), edit).width();
}

// Widens `edit` to show `text` whole (never narrower than it was).
void WidenToShow(QLineEdit* edit, const QString& text, int reserved = 0) {
    edit->resize(std::max(edit->width(), WidthShowing(edit, text, reserved)), edit->height());
}

}  // namespace

void TFAppConfig::BuildBs2Panel() {
    LBI_bs2_api = new TListBoxItem(LB_components->Content());
    LBI_bs2_api->setObjectName("LBI_bs2_api");
    LBI_bs2_api->SetItemHeight(121);
    QWidget* item = LBI_bs2_api;

    L_bs2_api_header = new QLabel(kHeader, item);
    L_bs2_api_header->setObjectName("L_bs2_api_header");
    QFont bold = L_bs2_api_header->font();
    bold.setBold(true);
    L_bs2_api_header->setFont(bold);
    SetLabelColour(L_bs2_api_header, kHeaderRed);
    LBI_bs2_api->DockChild(L_bs2_api_header, TListBoxItem::Dock::Top, 25, QMargins(16, 0, 0, 0));

    Label3 = MakeLabel(item, "Label3", "Protocol", {18, 22, 119, 17});
    R_http_https = new QFrame(item);
    R_http_https->setObjectName("R_http_https");
    R_http_https->setGeometry(16, 40, 121, 22);
    R_http_https->setStyleSheet("#R_http_https { border: 1px solid #a0a0a0; background: transparent; }");
    RB_http = new QRadioButton("HTTP", R_http_https);
    RB_http->setObjectName("RB_http");
    RB_http->setGeometry(2, 0, 57, 22);
    RB_https = new QRadioButton("HTTPS", R_http_https);
    RB_https->setObjectName("RB_https");
    RB_https->setGeometry(59, 0, 62, 22);

    L_bs2_api_url = MakeLabel(item, "L_bs2_api_url", "IP", {152, 22, 73, 17});
    E_bs2_api_ip = MakeEdit(item, "E_bs2_api_ip", {152, 40, 105, 22});
    E_bs2_api_ip->setText("127.0.0.1");
    Label1 = MakeLabel(item, "Label1", ":", {257, 42, 8, 17});
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(bold);
    Label2 = MakeLabel(item, "Label2", "Port", {264, 22, 49, 17});
    // In the panel's font, wide enough for any port; nothing lies to its right.
    E_bs2_api_port = MakeEdit(item, "E_bs2_api_port", {265, 40, 40, 22});
    E_bs2_api_port->setText("443");
    WidenToShow(E_bs2_api_port, "65535");

    // The prompts show whole: an edit the platform's font makes too narrow for its prompt grows,
    // and what follows it on the line moves right by as much (8 pixels apart, as laid out).
    constexpr int kGap = 8;
    constexpr int kShowButtonWidth = 40;
    constexpr int kShowButtonMargin = 2;
    L_bs2_userid = MakeLabel(item, "L_bs2_userid", "User Id.:", {16, 66, 65, 17});
    E_bs2_userid = MakeEdit(item, "E_bs2_userid", {16, 84, 97, 22});
    E_bs2_userid->setPlaceholderText("<Admin. 'Login Id'>");
    WidenToShow(E_bs2_userid, E_bs2_userid->placeholderText());
    const int password_x = std::max(121, E_bs2_userid->geometry().right() + 1 + kGap);
    L_bs2_password = MakeLabel(item, "L_bs2_password", "Password:", {password_x, 66, 65, 17});
    E_bs2_password = MakeEdit(item, "E_bs2_password", {password_x, 84, 167, 22});
    E_bs2_password->setEchoMode(QLineEdit::Password);
    E_bs2_password->setPlaceholderText("<Admin. - 'Password'>");
    WidenToShow(E_bs2_password, E_bs2_password->placeholderText(), kShowButtonWidth + kShowButtonMargin);
    connect(E_bs2_password, &QLineEdit::returnPressed, this,
            Guarded([this](auto&&...) { E_bs2_password_return(E_bs2_password, 13); }));
    Btn_bs2_password = AttachPasswordShowButton(E_bs2_password, kShowButtonWidth, kShowButtonMargin);
    Btn_bs2_password->setObjectName("Btn_bs2_password");

    btn_try_api_login = new QPushButton("Try Biostar2 local API Login ", item);
    btn_try_api_login->setObjectName("btn_try_api_login");
    btn_try_api_login->setGeometry(std::max(296, E_bs2_password->geometry().right() + 1 + kGap), 84, 168, 22);
    connect(btn_try_api_login, &QPushButton::clicked, this,
            Guarded([this](auto&&...) { btn_try_api_loginClick(btn_try_api_login); }));

    Line1 = new QFrame(item);
    Line1->setObjectName("Line1");
    Line1->setStyleSheet("background-color: rgba(0, 0, 139, 102);");  // dark blue, opacity 0.4
    LBI_bs2_api->DockChild(Line1, TListBoxItem::Dock::Bottom, 1);
    NameControlsByLabels(LBI_bs2_api, kHeader);
}

// Fills the edits from the settings and runs the login test straight away. It can also write: a
// port found in an old URL is stored here, and a passed test saves the whole panel again.
void TFAppConfig::LoadBs2Panel(TRegistry& reg) {
    // Any value other than "http", a missing one included, selects HTTPS. This has to come before
    // the port, whose default depends on the selected protocol.
    if (reg.ReadString("bs2-api-protocol") == "http")
        RB_http->setChecked(true);
    else
        RB_https->setChecked(true);

    std::string address = reg.ReadString("bs2-api-ip");
    // The combined URL is consulted only while no separate address is stored. Its port is written
    // to the settings first, so that the ordinary port read further down picks it up.
    if (address.empty()) {
        const std::string url = reg.ReadString("bs2-api-url");
        if (!url.empty()) {
            const Bs2LegacyAddress legacy = ParseBs2LegacyUrl(url);
            if (legacy.hasPort) reg.WriteString("bs2-api-port", legacy.port);
            address = legacy.address;
        }
    }
    E_bs2_api_ip->setText(QString::fromStdString(address.empty() ? DefaultLocalIP() : address));

    std::string port = reg.ReadString("bs2-api-port");
    // With no stored port, HTTP gives 80 and HTTPS gives 443.
    if (port.empty()) port = RB_http->isChecked() ? "80" : "443";
    E_bs2_api_port->setText(QString::fromStdString(port));

    const std::string userid = reg.ReadString("bs2-userid");
    if (!userid.empty()) E_bs2_userid->setText(QString::fromStdString(userid));

    const std::string password = reg.ReadString("bs2-password");
    if (!password.empty())
        E_bs2_password->setText(
            QString::fromStdString(TCrypt::DecodePWDEx(password, TCrypt::ScramblerKey())));

    // The handler ignores its sender, so null is fine. The password must still be in its edit
    // here, because both the login and the save read it from there. A failed login is caught
    // inside the handler, so the edit is cleared after either result.
    btn_try_api_loginClick(nullptr);
    // Not left on the screen: a later test needs it typed again.
    E_bs2_password->clear();
}

// Gives the first local address, or the loopback address when the list is empty, so the address
// edit never starts blank for lack of a network.
std::string TFAppConfig::DefaultLocalIP() {
    const QStringList addresses = LocalAddresses();
    if (addresses.isEmpty()) return "127.0.0.1";
    return addresses.first().toStdString();
}

// Reports the result by exception only: btn_try_api_loginClick takes a plain return as a passed
// test, and the response itself is dropped.
void TFAppConfig::LoginFromPanel() {
    const std::string ip = E_bs2_api_ip->text().toStdString();
    const std::string port = E_bs2_api_port->text().toStdString();
    try {
        // The client refuses an address or port that would change which host or path the URL
        // names before anything is sent.
        TResponse response;
        gAPI->Login(response, RB_https->isChecked(), ip, port, E_bs2_userid->text().toStdString(),
                    E_bs2_password->text().toStdString());
    } catch (const std::exception& e) {
        // Only the message survives; the original exception type is lost to the callers.
        throw Exception(e.what());
    }
}

// Stores what the edits hold now, which after a passed test is exactly what the server accepted.
// Calling it after the password edit has been cleared would replace the stored password with an
// empty one.
void TFAppConfig::SaveBs2Panel() {
    const std::string protocol = RB_http->isChecked() ? "http" : "https";
    const std::string ip = E_bs2_api_ip->text().toStdString();
    const std::string port = E_bs2_api_port->text().toStdString();
    // Scrambled first: a password the format can't hold fails before anything is written.
    const std::string scrambled = TCrypt::EncodePWDEx(E_bs2_password->text().toStdString(),
                                                      TCrypt::ScramblerKey(), 0, 5);
    TAPIRegistry reg(registry_folder, true);
    reg.WriteString("bs2-api-protocol", protocol);
    reg.WriteString("bs2-api-ip", ip);
    reg.WriteString("bs2-api-port", port);
    reg.WriteString("bs2-api-url", protocol + "://" + ip + ":" + port + "/api/");
    reg.WriteString("bs2-userid", E_bs2_userid->text().toStdString());
    reg.WriteString("bs2-password", scrambled);
}

void TFAppConfig::SetBs2Flag(bool confirmed) {
    SetTag(LBI_bs2_api, confirmed ? 1 : 0);
    L_bs2_api_header->setText(confirmed ? kHeader : kHeaderUnavailable);
    SetLabelColour(L_bs2_api_header, confirmed ? kHeaderGreen : kHeaderRed);
}

// Tests the login and switches the window to match. The try block also covers the save and the
// opening of the service panel, so an exception from either ends in the same state as a refused
// login.
void TFAppConfig::btn_try_api_loginClick(QObject* /*Sender*/) {
    EnsureBs2Panel();
    try {
        LoginFromPanel();
        // Set before the save; if a later step throws, the catch block turns it back to 0.
        SetBs2Flag(true);
        SaveBs2Panel();
        for (int i = 0; i < LB_components->Count(); ++i) {
            TListBoxItem* other = LB_components->ItemByIndex(i);
            // This row is skipped in both loops, so it stays visible for another attempt after a
            // failure.
            if (other != LBI_bs2_api) other->show();
        }
        P_service->setVisible(service_panel_enabled);
        P_AccesAplicacio->show();
        if (service_panel_enabled) Btn_ServiceClick(nullptr);
    } catch (...) {
        // The header is the only report of a failed test.
        SetBs2Flag(false);
        for (int i = 0; i < LB_components->Count(); ++i) {
            TListBoxItem* other = LB_components->ItemByIndex(i);
            if (other != LBI_bs2_api) other->hide();
        }
        P_service->hide();
        P_AccesAplicacio->hide();
    }
    // Placed after the try block so that it runs for both results, reading the tag that SetBs2Flag
    // has just written.
    Btn_AccesAplicacio->setEnabled(Tag(LBI_bs2_api) == 1);
}

void TFAppConfig::E_bs2_password_return(QObject* Sender, int Key) {
    if (Key == 13) btn_try_api_loginClick(Sender);
}
