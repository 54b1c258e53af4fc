#pragma once
// TFMain: the door opener's only window and main form. Three pages without visible tabs: the
// configuration frame (TI_config), the door settings editor (TI_settings) and the door panel
// (TI_Aplicacio). It owns the frame, the TCP client, the door timer and every row and button the
// pages build. UI thread only.
//
// The door list lives only in the settings folder (DoorList.h, the Qt-free door core); both
// pages are rebuilt from it each time they are shown, and every edit is written at once. Each
// page keeps its own window geometry: the door panel the "TI_Aplicacio_" set, the other two
// pages the frame's set.
//
// Fields are public, as the form's published controls: tests and the frame reach them by name.

#include "widgets/MessageSeam.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/core/PressJournal.h"
#include "platform/registry/Registry.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TFAppConfig;
class TPageControl;
class TRegistry;
class TDoorRowList;
class TListBoxItem;
class TDoorButton;
class TDoorButtonList;
class TTcpClient;

class TFMain : public QWidget {
    Q_OBJECT
public:
    // Builds the controls, then runs FormCreate (which initialises the frame and shows the first
    // page). Does not show the window.
    explicit TFMain(QWidget* parent = nullptr);
    ~TFMain() override;

    // ---- The window (TFMain.cpp).
    void FormCreate(QObject* Sender);
    // Saves the geometry of the page shown and shuts the frame down. Runs once; failures are
    // reported and never keep the window from closing.
    void FormClose(QObject* Sender);
    void TCChange(QObject* Sender);
    void imgConfigClick(QObject* Sender);
    void VisualitzaSettings(QObject* Sender);
    void VisualitzaAplicacio(QObject* Sender);

    // ---- The door panel and the relay command (TFMain_DoorPanel.cpp).
    void BuildDoorPanel();
    // Sender: a door button; its tag is the door's index. A door that asks before opening asks
    // "Open NAME?" first; only "Open" goes on to the press.
    void DoorOpenClick(QObject* Sender);
    // Alt+1 ... Alt+9: presses the door at panel position `position` (0-8) as its button does,
    // scrolled into view; nothing for a position without a door or with a disabled one.
    void PressDoorAt(int position);
    void wscConnected(QObject* Sender, int StatusCode, const std::string& Description);
    void wscDisconnected(QObject* Sender, int StatusCode, const std::string& Description);
    void TimerDoorOpenTimer(QObject* Sender);

    // ---- The door settings editor (TFMain_DoorSettings.cpp).
    void BuildDoorSettings();
    // Fills `row` with the controls of door `index`, reading its values through `reg` and storing
    // its relay and opening time. Raises Exception on failure.
    void AddDoorSettingsRow(TRegistry& reg, TListBoxItem* row, int index);
    void EditChangeTracking_EditIP(QObject* Sender);
    void EditChangeTracking_ButtonName(QObject* Sender);
    void ComboBoxChange_Relay(QObject* Sender);
    // Raises Exception when the text is not a 32-bit integer (an empty edit); the stored value
    // then keeps its last valid content.
    void EditChangeTracking_EditOpenTime(QObject* Sender);
    // The row's context menu (PM_DoorRow): "Ask before opening" (A_AskBeforeOpening), checked as
    // the door's stored choice; toggling it stores the choice at once.
    void PopupDoorRowMenu(TListBoxItem* row, const QPoint& globalPos);
    void StoreAskBeforeOpening(TListBoxItem* row, bool asks);

    // ---- Door insertion and deletion (TFMain_DoorInsertDelete.cpp). Sender: a row's add or delete button.
    void NewOmrelDoor(QObject* Sender);
    void DelOmrelDoor(QObject* Sender);

    // ---- Pages.
    TPageControl* TC = nullptr;
    QWidget* TI_config = nullptr;
    QWidget* TI_settings = nullptr;
    QWidget* TI_Aplicacio = nullptr;
    TFAppConfig* FAppConfig = nullptr;

    // ---- The settings page.
    QLabel* L_aplicacio_header = nullptr;
    QToolButton* imgConfig = nullptr;
    QFrame* LB_aplicacio = nullptr;
    TDoorRowList* LB_Settings = nullptr;  // one row per door; a row's tag is the door index it stands for
    QFrame* P_AccesAplicacio = nullptr;
    QPushButton* Btn_AccesViewer = nullptr;

    // ---- The door panel.
    TDoorButtonList* LB_App = nullptr;
    // The panel's context menu (also on its buttons) and its one entry, which is also the
    // window's Preferences shortcut: both lead to the settings page, as a double click does.
    QMenu* PM_App = nullptr;
    QAction* A_Settings = nullptr;
    // Alt+1 ... Alt+9, active while the panel is shown: press the first nine doors.
    std::vector<QAction*> A_PressDoor;
    std::unique_ptr<TTcpClient> wsc;
    QTimer* TimerDoorOpen = nullptr;  // one-shot, 100 ms; its TagString is the command to send

    // Object names of a door row's controls, for finding them in a row.
    static constexpr const char* kRowEditIP = "EditIP";
    static constexpr const char* kRowBtnOpen = "BtnOpen";
    static constexpr const char* kRowEditName = "EditName";
    static constexpr const char* kRowCBRelay = "CBRelay";
    static constexpr const char* kRowEditOpenTime = "EditOpenTime";
    static constexpr const char* kRowBtnAdd = "BtnAdd";
    static constexpr const char* kRowBtnDel = "BtnDel";
    // Height of a door row in the editor and of a door button's item in the panel.
    static constexpr int kDoorRowHeight = 35;
    // What a door's buttons show while it has no name (they are disabled then), and what a
    // screen reader says for it.
    static constexpr const char* kNoDoorName = "---";
    static constexpr const char* kNoDoorSpokenName = "No door";
    // The doors the keys Alt+1 ... Alt+9 press, from the top of the panel.
    static constexpr int kDoorsWithKeys = 9;
    static QKeySequence DoorPressKey(int position);  // Alt + the digit position + 1

protected:
    void closeEvent(QCloseEvent* event) override;
    // A new palette (a dark theme switched on): the pictures are drawn again for it.
    void changeEvent(QEvent* event) override;
    // Keys nothing took while the panel is shown (no door button has the focus): type-ahead.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildSettingsPage();
    // Draws the settings page's pictures for the window's palette, on the rows made too.
    void DrawIcons();
    void BuildPanelPage();
    void ShowDoorButtons(const std::vector<DoorRecord>& doors);
    // Gives a door panel item its button: door `index`, captioned by its stored name, marked when
    // it asks first, with its key in the tool tip for the first nine.
    void FillDoorButton(TListBoxItem* item, int index, const DoorRecord& door);
    // Connects `signal` of `sender` to `handler`, which receives the sender; an exception the
    // handler lets escape goes to the default error report.
    template <class Sender, class Signal>
    void Wire(Sender* sender, Signal signal, void (TFMain::*handler)(QObject*));
    // The row a row control belongs to, and the door index the row stands for now.
    static TListBoxItem* RowOf(const QObject* control);
    static int RowIndexOf(const QObject* control);
    // Sets the door index of the editor row at `position`: its tag and, while the row is made,
    // its open button's tag, so the button keeps opening the door its row stands for after a
    // renumbering.
    void SetRowIndex(int position, int index);
    // Names a door row's controls for a screen reader after its door: its name as the name edit
    // holds it, else "door N" (N: the door's index).
    static void NameDoorRowControls(TListBoxItem* row);
    // Fills `row` with the controls of door `index` showing its stored values `door`; stores
    // nothing.
    void MakeDoorRowControls(const DoorRecord& door, TListBoxItem* row, int index);
    // The editor list's fill: a row made as it comes near the view shows its door as the
    // editor's record (editorDoors_) has it.
    void FillDoorRow(TListBoxItem* row);
    // Stores through `reg` (the settings folder) what building door `index`'s row stores: its
    // relay and opening time, each only where the value stored differs from it.
    static void StoreDoorRowValues(TRegistry& reg, const DoorRecord& door, int index);

    // A press from the click to its end: a busy cursor meanwhile, and the delivered look on the
    // pressed button when the command went out and the connection closed cleanly. One press at a
    // time, one per intention: while a door's press runs, and for the double-click interval after
    // it ends, that door takes no further press (a double click is one command); a press of
    // another door meanwhile waits its turn and runs once the press before it has ended.
    void BeginPress(QObject* button);
    void EndPress(bool delivered);
    // Ends the press as failed and shows "CONNECTION ERROR! " + `reason`, naming the door.
    void FailPress(const std::string& reason);
    // Whether a press of `button` now would repeat the press just ended on the same door.
    bool RepeatsLastPress(const QObject* button) const;
    // Whether the press of `button` goes on: a door that asks first asks "Open NAME?"; a door
    // that can't be read goes on, for the press to report what fails.
    bool ConfirmPress(QObject* button);
    // The press journal's entry for the press running (press_), as this program.
    void JournalThisPress(PressOutcome outcome, const std::string& failure = {});
    // Whether `button` is `pressed`, still standing for door `door`.
    static bool SameDoorButton(const QObject* button, const QObject* pressed, int door);
    // Starts the first press that waits, once the current event is done.
    void PressNextWaiting();

    // ---- Changes of the door list made elsewhere (TFMain_DoorListChanges.cpp): another program
    // of the family, a second window or doorctl may insert, delete or edit doors at any time. The
    // shown page follows within a poll period, and every edit, insertion, deletion and press first
    // looks again, so none lands on another door than the one its row or button showed.
    //
    // Looks for a change and shows the page's list as it is stored now (the poll).
    void FollowDoorListChanges();
    // Runs `write`, an edit from `control` (a row control), in one step of the store with the
    // look for a change (BeginDoorListStep): the rows are shown as stored now first, and when the
    // row's door is no longer in the list nothing is written and the operator is told.
    void WriteForEditorRow(const QObject* control, const std::function<void()>& write);
    // Shows the rows as stored now when the list changed; false when the row of `control` no
    // longer stands for the door it showed.
    bool EditorRowStillStands(const QObject* control);
    // Before a press of `button`: the button that stands for its door now (itself when nothing
    // changed; a new panel button when the panel was rebuilt), or null when the door is no longer
    // in the list.
    QObject* DoorButtonNow(QObject* button);
    // Tells the operator that the door of a row or button is no longer in the list, and what
    // was therefore not done (`notDone`).
    static void ReportDoorGone(const QString& notDone);
    // Starts one step of the store for a look at the list and what depends on it: off Windows
    // the hive's write lock, so that no other program's change comes between them. None when the
    // store can't start one: the step's own accesses then meet the store's failure.
    static void BeginDoorListStep(std::optional<RegistryTransaction>& step);
    // NewOmrelDoor and DelOmrelDoor: `renumber` for the row of `Sender` in one step of the store
    // with the look for a change; a failure is shown after `prefix`, a row whose door is gone
    // is told with `notDone`, both once the step is over.
    void RenumberForEditorRow(QObject* Sender, const char* prefix, const char* notDone,
                              void (TFMain::*renumber)(QObject*));
    // The insertion and deletion themselves, for NewOmrelDoor and DelOmrelDoor; they raise.
    void InsertDoorAfter(QObject* Sender);
    void DeleteDoorOf(QObject* Sender);
    // The rows as stored now; whether the row of `control` (if any) still stands for its door.
    bool ShowEditorDoorsAsStored(const QObject* control);
    // The panel as stored now; the button that stands for the door of `button` (if any) now.
    QObject* ShowPanelDoorsAsStored(QObject* button);
    // After a renumbering under the pages: the press state's door indexes follow their buttons.
    void FollowPressedDoor(const std::vector<std::int64_t>& whereNow, bool onPanel);
    // What an editor row's building leaves stored for `door`: its relay and opening time as the
    // row selects and shows them.
    static DoorRecord AsItsRowStoresIt(const DoorRecord& door);
    // The editor's record of door `index`; null past the rows.
    DoorRecord* EditorDoor(int index);

    std::unique_ptr<RegistryChangeWatch> doorListWatch_;
    QTimer* doorListPoll_ = nullptr;
    // The doors the editor's rows stand for, one per row, made or not: as read when the page was
    // built or at the last look at a change made elsewhere. Rows are made from it, and every
    // write of the editor keeps it in line.
    std::vector<DoorRecord> editorDoors_;
    // The doors the panel's buttons show, as stored when they were made.
    std::vector<DoorRecord> panelDoors_;

    bool closed_ = false;
    bool pressing_ = false;
    QPointer<QObject> pressedButton_;
    int pressedDoor_ = -1;
    std::string pressedDoorAddress_;  // the pressed door's IP, once read, for a failure's message
    DoorPress press_;  // the press running, for the press journal
    // The button and door of the last press that ended, and since when.
    QPointer<QObject> lastButton_;
    int lastDoor_ = -1;
    QElapsedTimer sinceLastPress_;
    // Presses of other doors asked for while one ran, in the order they came, one per door.
    std::deque<QPointer<QObject>> waitingPresses_;
    // Drawn once, shared by every editor row.
    QIcon addIcon_;
    QIcon deleteIcon_;
};

template <class Sender, class Signal>
void TFMain::Wire(Sender* sender, Signal signal, void (TFMain::*handler)(QObject*)) {
    connect(sender, signal, this,
            Guarded([this, sender, handler](auto&&...) { (this->*handler)(sender); }));
}
