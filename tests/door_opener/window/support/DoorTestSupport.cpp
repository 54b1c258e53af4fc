#include "tests/door_opener/window/support/DoorTestSupport.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/MessageSeam.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "widgets/TListBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {
constexpr quint16 kPort = 65442;
}

DoorController::DoorController(const QString& address) : server_(new QTcpServer(this)) {
    if (!server_->listen(QHostAddress(address), kPort))
        throw std::runtime_error("can't listen on " + address.toStdString() + ": " +
                                 server_->errorString().toStdString());
    connect(server_, &QTcpServer::newConnection, this, &DoorController::OnNewConnection);
}

DoorController::~DoorController() = default;

void DoorController::OnNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const std::size_t index = sessions_.size();
        sessions_.emplace_back();
        auto drain = [this, socket, index] { sessions_[index].bytes += socket->readAll(); };
        connect(socket, &QTcpSocket::readyRead, this, drain);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, index, drain] {
            drain();
            sessions_[index].ended = true;
            socket->deleteLater();
        });
        drain();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            sessions_[index].ended = true;
            socket->deleteLater();
        }
    }
}

SilentDoorController::SilentDoorController(const QString& address)
    : server_(std::make_unique<QTcpServer>()) {
    server_->setListenBacklogSize(0);
    if (!server_->listen(QHostAddress(address), kPort))
        throw std::runtime_error("can't listen on " + address.toStdString());
    server_->pauseAccepting();
    // Fill the listen queue: once it holds a connection nobody accepts, new SYNs are dropped.
    for (int i = 0; i < 2; ++i) {
        auto filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress(address), kPort);
        fillers_.push_back(std::move(filler));
    }
    if (!QTest::qWaitFor([this] { return fillers_[0]->state() == QAbstractSocket::ConnectedState; },
                         2000))
        throw std::runtime_error("can't fill the listen queue of " + address.toStdString());
}

SilentDoorController::~SilentDoorController() {
    for (auto& f : fillers_) f->abort();
}

MessageLog::MessageLog()
    : messages_(std::make_shared<QStringList>()),
      sink_([messages = messages_](const QString& text) { messages->append(text); }) {}

FolderSnapshot SnapshotFolder() {
    FolderSnapshot snapshot;
    TAPIRegistry reg(registry_folder, true);
    for (const std::string& name : reg.GetValueNames()) {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto raw = reg.ReadRaw(name)) snapshot[key] = {raw->type, raw->data};
    }
    return snapshot;
}

void StoreDoor(int n, const std::string& ip, const std::string& name,
               std::optional<std::int32_t> relay, std::optional<std::int32_t> openTime) {
    TAPIRegistry reg(registry_folder, true);
    reg.WriteString(DoorIpValueName(n), ip);
    reg.WriteString(DoorNameValueName(n), name);
    if (relay) reg.WriteInteger(DoorRelayValueName(n), *relay);
    if (openTime) reg.WriteInteger(DoorOpenTimeValueName(n), *openTime);
}

std::string StoredString(const std::string& name) {
    return TAPIRegistry::GetString(registry_folder, name);
}

std::optional<std::int32_t> StoredInteger(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    if (!reg.ValueExists(name)) return std::nullopt;
    return reg.ReadInteger(name);
}

bool ValueStored(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}

std::array<int, 5> StoredGeometry(const std::string& prefix) {
    std::array<int, 5> values{};
    for (std::size_t i = 0; i < kGeometryWords.size(); ++i)
        values[i] = StoredInteger(prefix + kGeometryWords[i]).value_or(-999);
    return values;
}

TDoorButton* DoorButtonOnPanel(const TFMain& w, int i) {
    TListBoxItem* item = w.LB_App->ItemByIndex(i);
    return item ? item->findChild<TDoorButton*>() : nullptr;
}

TDoorButton* DoorButtonInEditor(const TFMain& w, int row) {
    return RowControl<TDoorButton>(w, row, TFMain::kRowBtnOpen);
}

std::optional<bool> ToggleAskBeforeOpening(TFMain& w, int row) {
    TListBoxItem* item = w.LB_Settings->ItemByIndex(row);
    QWidget* target = DoorButtonInEditor(w, row);
    if (!target) return std::nullopt;
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    auto* menu = item->findChild<QMenu*>("PM_DoorRow");
    if (!menu || !QTest::qWaitForWindowExposed(menu)) return std::nullopt;
    auto* ask = menu->findChild<QAction*>("A_AskBeforeOpening");
    if (!ask || ask->text() != "Ask before opening" || !ask->isCheckable()) return std::nullopt;
    const bool before = ask->isChecked();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ask).center());
    return before;
}

void KeepNameLookupsLocal() {
    // glibc: no attempt at all to reach a name server; /etc/hosts is still read.
#ifndef _WIN32
    setenv("RES_OPTIONS", "attempts:0", 1);
#endif
}

QByteArray ExpectedCommand(int relay, int openTime) {
    return QByteArray(R"({"msgType": "ins_inout_relay_operate", "msgArg": {"sPosition":"main","ucRelayNum":)") +
           QByteArray::number(relay) + R"(,"ucTime_ds":)" + QByteArray::number(openTime) + "}}";
}

JournalLog::JournalLog()
    : entries_(std::make_shared<std::vector<Entry>>()),
      writer_([entries = entries_](const std::string& source, JournalLevel level, const std::string& text) {
          entries->push_back({source, level, text});
      }) {}

void DoorWindowFixture::BeginTest() {
    hive_ = std::make_unique<TempHive>();
    log_ = std::make_unique<MessageLog>();
    journal_ = std::make_unique<JournalLog>();
    SetDoorOpenerIdentity();
}

void DoorWindowFixture::EndTest() {
    journal_.reset();
    log_.reset();
    hive_.reset();
}

std::unique_ptr<TFMain> DoorWindowFixture::OpenWindow() {
    auto w = std::make_unique<TFMain>();
    w->show();
    return w;
}

std::unique_ptr<TFMain> DoorWindowFixture::OpenActiveWindow() {
    auto w = OpenWindow();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get())) return nullptr;
    return w;
}
