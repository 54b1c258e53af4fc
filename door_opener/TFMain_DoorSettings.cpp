// The door settings editor page: one row per door, every change written to the settings folder at
// once, keystroke by keystroke.

#include "door_opener/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/ControlTags.h"
#include "config_frame/MessageSeam.h"
#include "config_frame/TListBox.h"
#include "door_opener/CharFilter.h"
#include "door_opener/CharFilterValidator.h"
#include "door_opener/DoorButton.h"
#include "door_opener/DoorList.h"
#include "door_opener/Icons.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {
constexpr int kControlHeight = TFMain::kDoorRowHeight - 6 - 6;  // top and bottom margins of 6
constexpr const char* kOpenTimeChars = "0123456789";
constexpr std::int32_t kDefaultRelay = 0;
constexpr std::int32_t kDefaultOpenTime = 10;

// The relay a row selects (and so stores) for `door`: none for a stored relay outside 0-2.
std::optional<int> RelayToSelect(const DoorRecord& door) {
    const std::int32_t relay = door.relay.value_or(kDefaultRelay);
    if (relay < 0 || relay > 2) return std::nullopt;
    return relay;
}

// The opening time a row shows (and stores when not empty): the filter applies to it too.
std::string OpenTimeText(const DoorRecord& door) {
    return FilterChars(IntToStr(door.openTime.value_or(kDefaultOpenTime)), kOpenTimeChars);
}

template <class W>
W* Sized(W* widget, const char* objectName, int width) {
    widget->setObjectName(objectName);
    widget->setFixedSize(width, kControlHeight);
    return widget;
}

QToolButton* RowToolButton(QWidget* row, const char* objectName, const QIcon& icon,
                           const char* toolTip) {
    auto* button = Sized(new QToolButton(row), objectName, 23);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(17, 17));
    button->setToolTip(toolTip);
    return button;
}
}  // namespace

TListBoxItem* TFMain::RowOf(const QObject* control) {
    for (QObject* o = control ? control->parent() : nullptr; o; o = o->parent())
        if (auto* row = qobject_cast<TListBoxItem*>(o)) return row;
    throw Exception("The control is not part of a door row");
}

int TFMain::RowIndexOf(const QObject* control) { return Tag(RowOf(control)); }

void TFMain::SetRowIndex(TListBoxItem* row, int index) {
    SetTag(row, index);
    if (auto* open = row->findChild<TDoorButton*>(kRowBtnOpen)) SetTag(open, index);
}

void TFMain::BuildSettingsPage() {
    auto* page = new QVBoxLayout(TI_settings);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    L_aplicacio_header = new QLabel(TI_settings);
    L_aplicacio_header->setObjectName("L_aplicacio_header");
    L_aplicacio_header->setFixedHeight(25);
    L_aplicacio_header->setAlignment(Qt::AlignCenter);
    QFont headerFont = L_aplicacio_header->font();
    headerFont.setBold(true);
    L_aplicacio_header->setFont(headerFont);
    QPalette headerPalette = L_aplicacio_header->palette();
    headerPalette.setColor(QPalette::WindowText, Qt::red);
    L_aplicacio_header->setPalette(headerPalette);
    auto* header = new QHBoxLayout(L_aplicacio_header);
    header->setContentsMargins(3, 3, 0, 3);
    header->addStretch(1);
    imgConfig = new QToolButton(L_aplicacio_header);
    imgConfig->setObjectName("imgConfig");
    imgConfig->setAutoRaise(true);
    imgConfig->setIcon(SettingsIcon());
    imgConfig->setIconSize(QSize(17, 17));
    imgConfig->setFixedSize(19, 19);
    imgConfig->setCursor(Qt::PointingHandCursor);
    imgConfig->setToolTip("Configuration");
    header->addWidget(imgConfig);
    Wire(imgConfig, &QToolButton::clicked, &TFMain::imgConfigClick);
    page->addWidget(L_aplicacio_header);

    LB_aplicacio = new QFrame(TI_settings);
    LB_aplicacio->setObjectName("LB_aplicacio");
    auto* lists = new QVBoxLayout(LB_aplicacio);
    lists->setContentsMargins(0, 0, 0, 0);
    LB_Settings = new TListBox(LB_aplicacio);
    LB_Settings->setObjectName("LB_Settings");
    // Unlike the frame's transparent settings list: the door rows sit on the list's own base
    // colour, scroll sideways when wider than the window, and a click on a row selects it.
    LB_Settings->viewport()->setAutoFillBackground(true);
    LB_Settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LB_Settings->SetSelectOnPress(true);
    // Rows come into view by scrolling, and by a taller view (the range changes with it).
    connect(LB_Settings->verticalScrollBar(), &QScrollBar::valueChanged, this,
            Guarded([this](auto&&...) { FillVisibleDoorRows(); }));
    connect(LB_Settings->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            Guarded([this](auto&&...) { FillVisibleDoorRows(); }));
    lists->addWidget(LB_Settings);
    page->addWidget(LB_aplicacio, 1);

    P_AccesAplicacio = new QFrame(TI_settings);
    P_AccesAplicacio->setObjectName("P_AccesAplicacio");
    P_AccesAplicacio->setFixedHeight(36);
    auto* nav = new QHBoxLayout(P_AccesAplicacio);
    nav->setContentsMargins(16, 7, 0, 7);
    Btn_AccesViewer = new QPushButton(">> App. >>", P_AccesAplicacio);
    Btn_AccesViewer->setObjectName("Btn_AccesViewer");
    Btn_AccesViewer->setFixedWidth(289);
    nav->addWidget(Btn_AccesViewer);
    nav->addStretch(1);
    Wire(Btn_AccesViewer, &QPushButton::clicked, &TFMain::VisualitzaAplicacio);
    page->addWidget(P_AccesAplicacio);
}

void TFMain::BuildDoorSettings() {
    LB_Settings->BeginUpdate();
    std::optional<std::string> failure;
    // Building a row stores its door's relay and opening time: all of them go to the hive in one
    // commit instead of two per door.
    std::optional<RegistryTransaction> stores;
    try {
        stores.emplace();
        TAPIRegistry reg(registry_folder, true);
        // Row 0 always, to start from; none only when door 0 can't be read.
        const DoorListReading reading = ReadDoorList(reg, FirstDoor::Always);
        failure = reading.failure;
        LB_Settings->Clear();
        // Every row at once, empty; its controls when it comes into view. What building a row
        // stores is stored for every door now, as if every row had been built.
        for (std::size_t n = 0; n < reading.doors.size(); ++n) {
            NewDoorRow(static_cast<int>(n), -1);
            StoreDoorRowValues(reg, reading.doors[n], static_cast<int>(n));
        }
        FillVisibleDoorRows();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // What the rows built before a failure stored is kept, as when each store committed.
    try {
        if (stores) stores->Commit();
    } catch (const std::exception& e) {
        if (!failure) failure = e.what();
    }
    LB_Settings->EndUpdate();
    if (failure)
        ShowError("Error on configuration parameters: " + QString::fromUtf8(failure->c_str()));
}

void TFMain::StoreDoorRowValues(TRegistry& reg, const DoorRecord& door, int index) {
    if (const std::optional<int> relay = RelayToSelect(door)) reg.WriteInteger(DoorRelayValueName(index), *relay);
    if (const std::string time = OpenTimeText(door); !time.empty())
        reg.WriteInteger(DoorOpenTimeValueName(index), StrToInt(time));
}

void TFMain::FillVisibleDoorRows() {
    const int count = LB_Settings->Count();
    if (count == 0) return;
    // Before the first layout the viewport has no size yet: a screenful of the window's default
    // height. Half a screenful before and after the view, so Tab and small scrolls find rows made.
    const int height = std::max(LB_Settings->viewport()->height(), 640);
    const int top = std::max(0, LB_Settings->verticalScrollBar()->value() - height / 2);
    const int first = top / kDoorRowHeight;
    const int last = std::min(count - 1, (top + 2 * height) / kDoorRowHeight);
    for (int i = first; i <= last; ++i) FillDoorRow(LB_Settings->ItemByIndex(i));
}

void TFMain::FillDoorRow(TListBoxItem* row) {
    if (!row || row->findChild<QLineEdit*>(kRowEditIP)) return;  // filled already
    {
        TAPIRegistry reg(registry_folder, true);
        AddDoorSettingsRow(reg, row, Tag(row));
    }
    // Into the Tab chain where the row stands, between the nearest filled rows around it (a new
    // control would otherwise come last, after rows filled before it further down).
    QList<QWidget*> controls;
    for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus) controls << w;
    if (controls.isEmpty()) return;
    QWidget* before = nullptr;
    const int position = LB_Settings->IndexOf(row);
    for (int i = position - 1; i >= 0 && !before; --i) {
        const auto previous = LB_Settings->ItemByIndex(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (auto it = previous.rbegin(); it != previous.rend() && !before; ++it)
            if ((*it)->focusPolicy() & Qt::TabFocus) before = *it;
    }
    for (int i = position + 1; i < LB_Settings->Count() && !before; ++i) {
        for (QWidget* w : LB_Settings->ItemByIndex(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->focusPolicy() & Qt::TabFocus) {
                before = w->previousInFocusChain();
                break;
            }
        }
    }
    if (!before) return;
    for (QWidget* w : controls) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

TListBoxItem* TFMain::NewDoorRow(int index, int position) {
    auto* row = new TListBoxItem;
    row->SetItemHeight(kDoorRowHeight);
    SetTag(row, index);
    if (position < 0)
        LB_Settings->AddItem(row);
    else
        LB_Settings->InsertItem(position, row);
    return row;
}

void TFMain::AddDoorSettingsRow(TRegistry& reg, TListBoxItem* row, int index) {
    AddDoorSettingsRow(ReadDoor(reg, index), row, index);
}

void TFMain::AddDoorSettingsRow(const DoorRecord& door, TListBoxItem* row, int index) {
    try {
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        // 1. IP: text first, then the handler, so building writes no IP.
        layout->addSpacing(4);
        auto* ipLabel = Sized(new QLabel("IP:", row), "LabelIP", 21);
        layout->addWidget(ipLabel);
        auto* editIP = Sized(new QLineEdit(row), kRowEditIP, 100);
        editIP->setText(QString::fromStdString(door.ip));
        layout->addWidget(editIP);
        Wire(editIP, &QLineEdit::textChanged, &TFMain::EditChangeTracking_EditIP);

        // 2. The try button: the same handler as the panel's door buttons.
        const std::string& name = door.name;
        layout->addSpacing(10);
        auto* open = Sized(new TDoorButton(row), kRowBtnOpen, 100);
        SetTag(open, index);
        open->SetCaption(QString::fromStdString(name.empty() ? kNoDoorName : name));
        open->setEnabled(!name.empty());
        layout->addWidget(open);
        Wire(open, &TDoorButton::clicked, &TFMain::DoorOpenClick);

        // 3. Name: text first, then the handler, so building writes no name.
        layout->addSpacing(10);
        auto* editName = Sized(new QLineEdit(row), kRowEditName, 100);
        editName->setPlaceholderText("Door Name");
        editName->setText(QString::fromStdString(name));
        layout->addWidget(editName);
        Wire(editName, &QLineEdit::textChanged, &TFMain::EditChangeTracking_ButtonName);

        // 4. Relay. A combo selects its first item by itself, so it is filled first and put back
        // to no selection; selecting the stored relay is then a change, which stores it. A stored
        // relay outside 0-2 selects nothing and so stores nothing.
        layout->addSpacing(10);
        auto* relay = Sized(new QComboBox(row), kRowCBRelay, 40);
        relay->addItems({"0", "1", "2"});
        relay->setCurrentIndex(-1);
        relay->setPlaceholderText("Relay");
        layout->addWidget(relay);
        if (const std::optional<int> storedRelay = RelayToSelect(door)) {
            relay->setCurrentIndex(*storedRelay);
            ComboBoxChange_Relay(relay);  // the change from no selection stores the relay
        }
        Wire(relay, &QComboBox::currentIndexChanged, &TFMain::ComboBoxChange_Relay);

        // 5. Opening time. The filter applies to this text too: a stored -10 shows as 10, and
        // the change from the empty text stores it back so.
        layout->addSpacing(10);
        auto* editTime = Sized(new QLineEdit(row), kRowEditOpenTime, 50);
        editTime->setPlaceholderText("Open Time");
        editTime->setValidator(new TCharFilterValidator(kOpenTimeChars, editTime));
        layout->addWidget(editTime);
        const QString timeText = QString::fromStdString(OpenTimeText(door));
        editTime->setText(timeText);
        if (!timeText.isEmpty()) EditChangeTracking_EditOpenTime(editTime);
        Wire(editTime, &QLineEdit::textChanged, &TFMain::EditChangeTracking_EditOpenTime);

        // 6, 7. Insert after this row, delete this row: at the right end.
        layout->addStretch(1);
        auto* add = RowToolButton(row, kRowBtnAdd, addIcon_, "Insert a door after this one");
        layout->addWidget(add);
        layout->addSpacing(6);
        Wire(add, &QToolButton::clicked, &TFMain::NewOmrelDoor);
        auto* del = RowToolButton(row, kRowBtnDel, deleteIcon_, "Delete this door");
        layout->addWidget(del);
        layout->addSpacing(6);
        Wire(del, &QToolButton::clicked, &TFMain::DelOmrelDoor);
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

void TFMain::EditChangeTracking_EditIP(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(RowIndexOf(edit)),
                            edit->text().toStdString());
}

void TFMain::EditChangeTracking_ButtonName(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    auto* open = RowOf(edit)->findChild<TDoorButton*>(kRowBtnOpen);
    if (!open) throw Exception("The door row has no open button");
    open->SetCaption(edit->text());
    TAPIRegistry::SetString(registry_folder, DoorNameValueName(RowIndexOf(open)),
                            edit->text().toStdString());
    open->setEnabled(!edit->text().isEmpty());
}

void TFMain::ComboBoxChange_Relay(QObject* Sender) {
    const auto* relay = qobject_cast<QComboBox*>(Sender);
    if (relay->currentIndex() < 0) return;  // no selection: nothing to store
    TAPIRegistry::SetInteger(registry_folder, DoorRelayValueName(RowIndexOf(relay)),
                             relay->currentIndex());
}

void TFMain::EditChangeTracking_EditOpenTime(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    TAPIRegistry::SetInteger(registry_folder, DoorOpenTimeValueName(RowIndexOf(edit)),
                             StrToInt(edit->text().toStdString()));
}
