// The door settings editor page: one row per door, every change written to the settings folder at
// once, keystroke by keystroke.

#include "door_opener/window/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "door_opener/core/CharFilter.h"
#include "door_opener/window/CharFilterValidator.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorIpValidator.h"
#include "door_opener/window/RelayChoice.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/Icons.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {
// A row's controls, left to right: the "IP:" label, the IP, the try button, the name, the relay and
// the opening time, 10 apart; the insert and delete buttons at the right end, 6 apart. In pixels.
constexpr int kRowControlTop = 6;
constexpr int kControlHeight = TFMain::kDoorRowHeight - 2 * kRowControlTop;
constexpr int kRowLabelLeft = 4;
constexpr int kRowGap = 10;
constexpr int kRowToolWidth = 23;
constexpr int kRowToolGap = 6;
constexpr int NextLeft(int left, int width) { return left + width + kRowGap; }
// The fields' widths at the default font (12 pixels). A larger font widens the fields, not the gaps
// or the icon buttons, in proportion to its size, so that what fits at the default font (a name such
// as "Main entrance", the prompts) still fits.
constexpr int kDefaultFontPixels = 12;
struct TRowWidths {
    int label = 21;
    int edit = 100;
    int relay = 40;
    int time = 50;
    int IpLeft() const { return kRowLabelLeft + label; }
    // What a row needs to show all of its controls; a narrower list scrolls sideways.
    int Minimum() const {
        return NextLeft(NextLeft(NextLeft(IpLeft(), edit), edit), edit) + relay + kRowGap + time + 2 * kRowToolGap +
               2 * kRowToolWidth;
    }
};
TRowWidths RowWidths(const QFont& font) {
    TRowWidths widths;
    const int pixels = QFontInfo(font).pixelSize();
    if (pixels <= kDefaultFontPixels) return widths;
    auto grown = [pixels](int width) { return (width * pixels + kDefaultFontPixels - 1) / kDefaultFontPixels; };
    widths.label = grown(widths.label);
    widths.edit = grown(widths.edit);
    widths.relay = grown(widths.relay);
    widths.time = grown(widths.time);
    return widths;
}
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

// A row control at `left`, `width` wide, at the row's control height.
template <class W>
W* Placed(W* widget, const char* objectName, int left, int width) {
    Sized(widget, objectName, width)->move(left, kRowControlTop);
    return widget;
}

QToolButton* RowToolButton(QWidget* row, const char* objectName, const QIcon& icon,
                           const char* toolTip) {
    auto* button = Sized(new QToolButton(row), objectName, kRowToolWidth);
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

void TFMain::SetRowIndex(int position, int index) {
    LB_Settings->SetTagAt(position, index);
    if (TListBoxItem* row = LB_Settings->ItemByIndex(position)) {
        if (auto* open = row->findChild<TDoorButton*>(kRowBtnOpen)) SetTag(open, index);
        NameDoorRowControls(row);
    }
}

void TFMain::NameDoorRowControls(TListBoxItem* row) {
    const QString index = QString::number(Tag(row));
    const auto* editName = row->findChild<QLineEdit*>(kRowEditName);
    const QString name = editName && !editName->text().isEmpty() ? editName->text() : "door " + index;
    auto say = [row](const char* control, const QString& text) {
        if (auto* w = row->findChild<QWidget*>(control)) w->setAccessibleName(text);
    };
    say(kRowEditIP, "IP address of " + name);
    say(kRowEditName, "Name of door " + index);
    say(kRowCBRelay, "Relay of " + name);
    say(kRowEditOpenTime, "Opening time of " + name + ", in tenths of a second");
    say(kRowBtnAdd, "Insert a door after " + name);
    say(kRowBtnDel, "Delete door " + name);
}

void TFMain::DrawIcons() {
    imgConfig->setIcon(SettingsIcon(palette()));
    addIcon_ = AddItemIcon(palette());
    deleteIcon_ = DeleteItemIcon(palette());
    for (auto* button : LB_Settings->findChildren<QToolButton*>()) {
        if (button->objectName() == kRowBtnAdd) button->setIcon(addIcon_);
        if (button->objectName() == kRowBtnDel) button->setIcon(deleteIcon_);
    }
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
    imgConfig->setIcon(SettingsIcon(palette()));
    imgConfig->setIconSize(QSize(17, 17));
    imgConfig->setFixedSize(19, 19);
    imgConfig->setCursor(Qt::PointingHandCursor);
    imgConfig->setToolTip("Configuration");
    imgConfig->setAccessibleName("Settings");
    imgConfig->setAccessibleDescription("Shows the configuration page");
    header->addWidget(imgConfig);
    Wire(imgConfig, &QToolButton::clicked, &TFMain::imgConfigClick);
    page->addWidget(L_aplicacio_header);

    LB_aplicacio = new QFrame(TI_settings);
    LB_aplicacio->setObjectName("LB_aplicacio");
    auto* lists = new QVBoxLayout(LB_aplicacio);
    lists->setContentsMargins(0, 0, 0, 0);
    // The door rows sit on the list's base colour, scroll sideways when wider than the window,
    // and a click on a row selects it.
    LB_Settings = new TDoorRowList(kDoorRowHeight, LB_aplicacio);
    LB_Settings->setObjectName("LB_Settings");
    LB_Settings->setAccessibleName("Door settings");
    LB_Settings->SetRowMinimumWidth(RowWidths(LB_Settings->font()).Minimum());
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
    // Escape leads back as the button does, from anywhere on the page.
    auto* back = new QAction(TI_settings);
    back->setObjectName("A_BackToPanel");
    back->setShortcut(Qt::Key_Escape);
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TI_settings->addAction(back);
    Wire(back, &QAction::triggered, &TFMain::VisualitzaAplicacio);
    page->addWidget(P_AccesAplicacio);
}

void TFMain::BuildDoorSettings() {
    LB_Settings->SetRowMinimumWidth(RowWidths(LB_Settings->font()).Minimum());  // the font may have changed
    std::optional<std::string> failure;
    DoorListReading reading;
    bool read = false;
    std::size_t rows = 0;
    // Building a row stores its door's relay and opening time: they are stored for every door now,
    // as if every row had been built, all in one commit instead of two per door. Most opens find
    // them all stored already: only an open with something to store takes the transaction (and
    // the hive's write lock), reading the list again inside it.
    std::optional<RegistryTransaction> stores;
    // From here on a change made elsewhere shows: the rows are made from a read that follows.
    if (doorListWatch_) doorListWatch_->Changed();
    try {
        // The folder first: a store that can't be used fails with the store's own "Error opening".
        TAPIRegistry reg(registry_folder, true);
        // Row 0 always, to start from; none only when door 0 can't be read.
        reading = ReadDoorList(reg, FirstDoor::Always);
        read = true;
        failure = reading.failure;
        rows = reading.doors.size();
        const auto unstored = [](const DoorRecord& door) { return AsItsRowStoresIt(door) != door; };
        if (std::any_of(reading.doors.begin(), reading.doors.end(), unstored)) {
            read = false;
            rows = 0;
            stores.emplace();
            reading = ReadDoorList(reg, FirstDoor::Always);
            read = true;
            failure = reading.failure;
            while (rows < reading.doors.size()) {
                ++rows;  // a row whose stores fail is shown, as a row whose building failed
                StoreDoorRowValues(reg, reading.doors[rows - 1], static_cast<int>(rows - 1));
            }
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // What was stored before a failure is kept, as when each store committed.
    try {
        if (stores) stores->Commit();
    } catch (const std::exception& e) {
        if (!failure) failure = e.what();
    }
    // The rows near the view are made now, the others as they come into view, all from the
    // editor's record of the doors.
    if (read) {
        editorDoors_.clear();
        for (std::size_t i = 0; i < rows; ++i) editorDoors_.push_back(AsItsRowStoresIt(reading.doors[i]));
        try {
            LB_Settings->Reset(static_cast<int>(rows), [this](TListBoxItem* row) { FillDoorRow(row); });
        } catch (const std::exception& e) {
            if (!failure) failure = e.what();
        }
    }
    if (failure)
        ShowError("Error on configuration parameters: " + QString::fromUtf8(failure->c_str()));
}

DoorRecord TFMain::AsItsRowStoresIt(const DoorRecord& door) {
    DoorRecord stored = door;
    if (const std::optional<int> relay = RelayToSelect(door)) stored.relay = *relay;
    if (const std::string time = OpenTimeText(door); !time.empty()) stored.openTime = StrToInt(time);
    return stored;
}

void TFMain::StoreDoorRowValues(TRegistry& reg, const DoorRecord& door, int index) {
    // A value already stored as it would be written (an integer of that value) is left as it is:
    // writing it again would change nothing, at a write per door on every open.
    const DoorRecord stored = AsItsRowStoresIt(door);
    if (stored.relay != door.relay) reg.WriteInteger(DoorRelayValueName(index), *stored.relay);
    if (stored.openTime != door.openTime) reg.WriteInteger(DoorOpenTimeValueName(index), *stored.openTime);
}

DoorRecord* TFMain::EditorDoor(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < editorDoors_.size()
               ? &editorDoors_[static_cast<std::size_t>(index)]
               : nullptr;
}

void TFMain::FillDoorRow(TListBoxItem* row) {
    const int index = Tag(row);
    // The door as the editor's record has it, not as stored now: when another program changes
    // the list, the rows are matched and moved by that record, so a row made before the editor
    // looks at the change must show what the record says too (it is made anew if its door
    // changed).
    if (const DoorRecord* door = EditorDoor(index)) {
        MakeDoorRowControls(*door, row, index);
        return;
    }
    TAPIRegistry reg(registry_folder, true);
    MakeDoorRowControls(ReadDoor(reg, index), row, index);
}

void TFMain::AddDoorSettingsRow(TRegistry& reg, TListBoxItem* row, int index) {
    try {
        const DoorRecord door = ReadDoor(reg, index);
        MakeDoorRowControls(door, row, index);
        StoreDoorRowValues(reg, door, index);
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

void TFMain::MakeDoorRowControls(const DoorRecord& door, TListBoxItem* row, int index) {
    try {
        // Each control gets its value before its handler: making a row writes nothing (what
        // building a row stores, StoreDoorRowValues stores). Controls are placed by hand, left to
        // right, the insert and delete buttons docked at the right end.
        // 1. IP.
        const TRowWidths widths = RowWidths(row->font());
        Placed(new QLabel("IP:", row), "LabelIP", kRowLabelLeft, widths.label);
        auto* editIP = Placed(new QLineEdit(row), kRowEditIP, widths.IpLeft(), widths.edit);
        editIP->setValidator(new TDoorIpValidator(editIP));
        editIP->setText(QString::fromStdString(door.ip));
        Wire(editIP, &QLineEdit::textChanged, &TFMain::EditChangeTracking_EditIP);

        // 2. The try button: the same handler as the panel's door buttons.
        const std::string& name = door.name;
        auto* open = Placed(new TDoorButton(row), kRowBtnOpen, NextLeft(widths.IpLeft(), widths.edit), widths.edit);
        SetTag(open, index);
        open->SetCaption(QString::fromStdString(name.empty() ? kNoDoorName : name), name.empty() ? kNoDoorSpokenName : "");
        open->setEnabled(!name.empty());
        open->SetAsksFirst(door.confirm);
        Wire(open, &TDoorButton::clicked, &TFMain::DoorOpenClick);

        // 3. Name.
        auto* editName = Placed(new QLineEdit(row), kRowEditName, NextLeft(open->x(), widths.edit), widths.edit);
        editName->setPlaceholderText("Door Name");
        editName->setText(QString::fromStdString(name));
        Wire(editName, &QLineEdit::textChanged, &TFMain::EditChangeTracking_ButtonName);

        // 4. Relay. A combo selects its first item by itself, so it is filled first and put back
        // to no selection. A stored relay outside 0-2 selects nothing.
        auto* relay = Placed(new TRelayChoice(row), kRowCBRelay, NextLeft(editName->x(), widths.edit), widths.relay);
        relay->addItems({"0", "1", "2"});
        relay->setCurrentIndex(-1);
        relay->setPlaceholderText("Relay");
        relay->setToolTip("Relay 0, 1 or 2");
        if (const std::optional<int> storedRelay = RelayToSelect(door)) relay->setCurrentIndex(*storedRelay);
        Wire(relay, &QComboBox::currentIndexChanged, &TFMain::ComboBoxChange_Relay);

        // 5. Opening time. The filter applies to this text too: a stored -10 shows as 10.
        auto* editTime = Placed(new QLineEdit(row), kRowEditOpenTime, NextLeft(relay->x(), widths.relay), widths.time);
        editTime->setPlaceholderText("Open Time");
        editTime->setValidator(new TCharFilterValidator(kOpenTimeChars, editTime));
        editTime->setToolTip("Opening time in tenths of a second: 10 = 1 s");
        editTime->setText(QString::fromStdString(OpenTimeText(door)));
        Wire(editTime, &QLineEdit::textChanged, &TFMain::EditChangeTracking_EditOpenTime);

        // 6, 7. Insert after this row, delete this row: at the right end.
        auto* add = RowToolButton(row, kRowBtnAdd, addIcon_, "Insert a door after this one");
        row->DockChild(add, TListBoxItem::Dock::Right, kRowToolWidth,
                       QMargins(0, kRowControlTop, 2 * kRowToolGap + kRowToolWidth, kRowControlTop));
        Wire(add, &QToolButton::clicked, &TFMain::NewOmrelDoor);
        auto* del = RowToolButton(row, kRowBtnDel, deleteIcon_, "Delete this door");
        row->DockChild(del, TListBoxItem::Dock::Right, kRowToolWidth, QMargins(0, kRowControlTop, kRowToolGap, kRowControlTop));
        Wire(del, &QToolButton::clicked, &TFMain::DelOmrelDoor);

        NameDoorRowControls(row);

        // The door's choices that have no control of their own: the row's context menu.
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this,
                Guarded([this, row](const QPoint& at) { PopupDoorRowMenu(row, row->mapToGlobal(at)); }));
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

// Each handler first keeps its row made as the operator leaves it (an emptied time, a cleared
// name's empty caption), wherever the list scrolls.
// Each handler first makes sure its row still stands for the door it showed (another program may
// have renumbered the list), then keeps its row made as the operator leaves it (an emptied time, a
// cleared name's empty caption), wherever the list scrolls, and keeps the editor's record of the
// door in line with what it stores.
void TFMain::EditChangeTracking_EditIP(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    WriteForEditorRow(edit, [&] {
        LB_Settings->KeepItem(RowOf(edit));
        const int index = RowIndexOf(edit);
        const std::string ip = edit->text().toStdString();
        TAPIRegistry::SetString(registry_folder, DoorIpValueName(index), ip);
        if (DoorRecord* door = EditorDoor(index)) door->ip = ip;
    });
}

void TFMain::EditChangeTracking_ButtonName(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    WriteForEditorRow(edit, [&] {
        LB_Settings->KeepItem(RowOf(edit));
        auto* open = RowOf(edit)->findChild<TDoorButton*>(kRowBtnOpen);
        if (!open) throw Exception("The door row has no open button");
        open->SetCaption(edit->text(), edit->text().isEmpty() ? kNoDoorSpokenName : "");
        NameDoorRowControls(RowOf(edit));
        const int index = RowIndexOf(open);
        const std::string name = edit->text().toStdString();
        TAPIRegistry::SetString(registry_folder, DoorNameValueName(index), name);
        if (DoorRecord* door = EditorDoor(index)) door->name = name;
        open->setEnabled(!edit->text().isEmpty());
    });
}

void TFMain::ComboBoxChange_Relay(QObject* Sender) {
    const auto* relay = qobject_cast<QComboBox*>(Sender);
    WriteForEditorRow(relay, [&] {
        LB_Settings->KeepItem(RowOf(relay));
        if (relay->currentIndex() < 0) return;  // no selection: nothing to store
        const int index = RowIndexOf(relay);
        TAPIRegistry::SetInteger(registry_folder, DoorRelayValueName(index), relay->currentIndex());
        if (DoorRecord* door = EditorDoor(index)) door->relay = relay->currentIndex();
    });
}

void TFMain::PopupDoorRowMenu(TListBoxItem* row, const QPoint& globalPos) {
    bool asks = false;
    {
        TAPIRegistry reg(registry_folder, true);
        asks = ReadDoorConfirm(reg, Tag(row));
    }
    auto* menu = new QMenu(row);  // freed when it closes, or with its row
    menu->setObjectName("PM_DoorRow");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* ask = menu->addAction("Ask before opening");
    ask->setObjectName("A_AskBeforeOpening");
    ask->setCheckable(true);
    ask->setChecked(asks);
    connect(ask, &QAction::toggled, this, Guarded([this, row](bool checked) { StoreAskBeforeOpening(row, checked); }));
    menu->popup(globalPos);
}

void TFMain::StoreAskBeforeOpening(TListBoxItem* row, bool asks) {
    auto* open = row->findChild<TDoorButton*>(kRowBtnOpen);
    if (!open) throw Exception("The door row has no open button");
    WriteForEditorRow(open, [&] {
        LB_Settings->KeepItem(row);
        const int index = Tag(row);
        {
            TAPIRegistry reg(registry_folder, true);
            StoreDoorConfirm(reg, index, asks);
        }
        if (DoorRecord* door = EditorDoor(index)) door->confirm = asks;
        open->SetAsksFirst(asks);
    });
}

void TFMain::EditChangeTracking_EditOpenTime(QObject* Sender) {
    const auto* edit = qobject_cast<QLineEdit*>(Sender);
    WriteForEditorRow(edit, [&] {
        LB_Settings->KeepItem(RowOf(edit));
        const int index = RowIndexOf(edit);
        const std::int32_t openTime = StrToInt(edit->text().toStdString());
        TAPIRegistry::SetInteger(registry_folder, DoorOpenTimeValueName(index), openTime);
        if (DoorRecord* door = EditorDoor(index)) door->openTime = openTime;
    });
}
