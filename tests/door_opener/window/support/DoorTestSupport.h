#pragma once
// Fixtures of the door opener's window tests: door controllers on loopback, the message boxes
// the window shows, and the door values of the test's own hive.

#include "widgets/MessageSeam.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "platform/journal/Journal.h"
#include "platform/registry/Registry.h"
#include "tests/support/OwnLoopbackAddress.h"
#include "tests/support/TempHive.h"
#include "widgets/TListBox.h"

#include <QByteArray>
#include <QHostAddress>
#include "door_opener/core/DoorOpenerIdentity.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpServer;
class TDoorButton;
class QTcpSocket;

// Address `n` of this process's own block of loopback addresses (OwnLoopbackAddress(n)): where a
// test's controller listens, or where surely nobody does.
inline QString OwnAddress(int n) { return QString::fromStdString(OwnLoopbackAddress(n)); }

// A door controller: listens on address:65442 and records what every connection delivers, up
// to the end of its stream. Each test uses a loopback address of its own (127.x.y.z).
class DoorController : public QObject {
    Q_OBJECT
public:
    struct Session {
        QByteArray bytes;
        bool ended = false;  // the peer closed its side
    };
    explicit DoorController(const QString& address);
    ~DoorController() override;

    const std::vector<Session>& Sessions() const { return sessions_; }
    // Whether one connection came and its stream ended.
    bool OneSessionEnded() const { return sessions_.size() == 1 && sessions_[0].ended; }

private:
    void OnNewConnection();
    QTcpServer* server_;
    std::vector<Session> sessions_;
};

// A door controller that never answers a connection attempt: its listen queue is full and never
// accepted from, so the kernel drops every further SYN and the caller's connect runs into its
// time-out.
class SilentDoorController {
public:
    explicit SilentDoorController(const QString& address);
    ~SilentDoorController();

private:
    std::unique_ptr<QTcpServer> server_;
    std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

// Records the texts of every message box shown (and of the default error report) while it lives.
class MessageLog {
public:
    MessageLog();
    const QStringList& Messages() const { return *messages_; }
    void Clear() { messages_->clear(); }

private:
    std::shared_ptr<QStringList> messages_;
    ScopedMessageSink sink_;  // after messages_, which it appends to
};

// Records the press journal's entries while it lives, so no test writes to the system's journal.
class JournalLog {
public:
    struct Entry {
        std::string source;
        JournalLevel level;
        std::string text;
    };
    JournalLog();
    const std::vector<Entry>& Entries() const { return *entries_; }

private:
    std::shared_ptr<std::vector<Entry>> entries_;
    ScopedJournalWriter writer_;  // after entries_, which it appends to
};

// Every value of the settings folder: name (lower case, as names are case-insensitive) to raw
// value. Equal snapshots mean nothing was written.
using FolderSnapshot = std::map<std::string, std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
FolderSnapshot SnapshotFolder();

// Stores door n; a relay or opening time left empty is not stored.
void StoreDoor(int n, const std::string& ip, const std::string& name,
               std::optional<std::int32_t> relay, std::optional<std::int32_t> openTime);
std::string StoredString(const std::string& name);
std::optional<std::int32_t> StoredInteger(const std::string& name);  // nullopt when missing
bool ValueStored(const std::string& name);

// The stored geometry words, in their order, and the values of prefix + each (-999 where missing).
constexpr std::array<const char*, 5> kGeometryWords = {"WindowState", "Left", "Top", "Width", "Height"};
std::array<int, 5> StoredGeometry(const std::string& prefix);


// The control called `name` (TFMain::kRow...) of editor row `row`, as a W; null when the row isn't
// made or has no such control.
template <class W = QWidget>
W* RowControl(const TFMain& w, int row, const char* name) {
    TListBoxItem* item = w.LB_Settings->ItemByIndex(row);
    return item ? item->findChild<W*>(name) : nullptr;
}

// The door button of door `i` on the panel, and of editor row `row` (with its page shown); null
// when there is none.
TDoorButton* DoorButtonOnPanel(const TFMain& w, int i);
TDoorButton* DoorButtonInEditor(const TFMain& w, int row);

// Opens the context menu of editor row `row` (shown, with its page) as a right click on its try
// button does, and clicks "Ask before opening" in it with the mouse. Returns whether the item
// was checked before; nothing when the menu or the item isn't there as expected.
std::optional<bool> ToggleAskBeforeOpening(TFMain& w, int row);

// Keeps every host name lookup of the process on this machine: the system resolver still reads
// the hosts file, but sends no query to a name server. Call before the first lookup.
void KeepNameLookupsLocal();

// The expected relay command, spelled out independently of the code under test.
QByteArray ExpectedCommand(int relay, int openTime);

// Per-test state of the window tests: a hive of its own, a record of the message boxes shown and
// of the press journal's entries, and the door opener's identity. A Qt Test class derives from it and calls BeginTest() in init() and
// EndTest() in cleanup().
class DoorWindowFixture {
protected:
    void BeginTest();
    void EndTest();
    // A main window, shown: it starts on the door panel.
    static std::unique_ptr<TFMain> OpenWindow();
    // The same, made the active window (so focus, keys and boxes work as for an operator); null
    // when it doesn't become active.
    static std::unique_ptr<TFMain> OpenActiveWindow();

    std::unique_ptr<TempHive> hive_;
    std::unique_ptr<MessageLog> log_;
    std::unique_ptr<JournalLog> journal_;
};
