#include "config_frame/TabbedList.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"
#include "platform/base/Exception.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVariant>

namespace {
// Marks a command tab's page. Command tabs are told by this mark, never by position alone: a list
// built without command tabs must not take its last entry for "-".
constexpr const char* kCommand = "ormelTabbedListCommand";
const QString kAdd = QStringLiteral("+");
const QString kRemove = QStringLiteral("-");

QString CommandOf(const QWidget* page) {
    return page ? page->property(kCommand).toString() : QString();
}

void AppendCommandTab(TTabControl* tc, const QString& command) {
    auto* page = new QWidget;
    page->setProperty(kCommand, command);
    tc->addTab(page, command);
}

// Sets the guard for the list's own tab changes, blocks the change signal meanwhile, and clears
// the guard on every way out.
class OwnTabChanges {
public:
    explicit OwnTabChanges(TTabControl* tc) : tc_(tc), block_(tc) { SetTag(tc_, -1); }
    ~OwnTabChanges() { SetTag(tc_, 0); }
    OwnTabChanges(const OwnTabChanges&) = delete;
    OwnTabChanges& operator=(const OwnTabChanges&) = delete;

private:
    TTabControl* tc_;
    QSignalBlocker block_;
};
}  // namespace

TTabControl* AddTabbedListControl(TListBoxItem* row, const std::string& nom, int bottomReserved) {
    auto* tc = new TTabControl(row);
    SetTagString(tc, QString::fromStdString(nom));
    SetTag(tc, 0);
    // The header takes the row's top 25 pixels, the bottom line its last one.
    row->DockChild(tc, TListBoxItem::Dock::Client, 0, QMargins(0, 25, 0, bottomReserved + 1));
    return tc;
}

void AppendCommandTabs(TTabControl* tc, TCommandTabOrder order) {
    const QSignalBlocker block(tc);
    if (order == TCommandTabOrder::AddThenRemove) {
        AppendCommandTab(tc, kAdd);
        AppendCommandTab(tc, kRemove);
    } else {
        AppendCommandTab(tc, kRemove);
        AppendCommandTab(tc, kAdd);
    }
}

int EntryTabCount(const TTabControl* tc) {
    int n = 0;
    for (int i = 0; i < tc->count(); ++i)
        if (CommandOf(tc->widget(i)).isEmpty()) ++n;
    return n;
}

QWidget* BuildEntryTab(TTabControl* tc, const QString& caption,
                       const std::function<void(QWidget* page)>& fill) {
    auto* page = new QWidget;
    {
        const QSignalBlocker block(tc);
        tc->insertTab(EntryTabCount(tc), page, caption);
    }
    try {
        fill(page);
    } catch (...) {
        const QSignalBlocker block(tc);
        tc->removeTab(tc->indexOf(page));
        delete page;
        throw;
    }
    return page;
}

void BuildStoredEntries(TRegistry& Reg, const TTabControl* tc, const std::string& keySuffix,
                        const std::function<void(int i)>& buildEntry) {
    const std::string key = TagString(tc).toStdString() + keySuffix;
    buildEntry(1);
    for (int i = 2; !Reg.ReadString(key + std::to_string(i)).empty(); ++i) buildEntry(i);
}

void TabbedListChange(QObject* Sender, const std::string& keySuffix,
                      const std::function<QWidget*(TRegistry& Reg, TTabControl* tc, int i)>& addEntry) {
    auto* tc = qobject_cast<TTabControl*>(Sender);
    if (!tc) return;
    if (Tag(tc) == -1) {
        SetTag(tc, 0);
        return;
    }
    const QString command = CommandOf(tc->currentWidget());
    if (command.isEmpty()) return;  // an entry tab: nothing to do
    try {
        TAPIRegistry reg(registry_folder, true);
        const OwnTabChanges own(tc);
        const int n = EntryTabCount(tc);
        if (command == kRemove) {
            if (n > 0) {
                // Cleared first: when the store refuses, the entry stays as it is.
                reg.WriteString(TagString(tc).toStdString() + keySuffix + std::to_string(n), "");
                QWidget* page = tc->widget(n - 1);
                tc->removeTab(n - 1);
                delete page;
            }
            tc->setCurrentIndex(0);
        } else {
            tc->setCurrentWidget(addEntry(reg, tc, n + 1));
        }
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

void AppendItemsSelectFirst(QComboBox* cbx, const QStringList& items) {
    {
        const QSignalBlocker block(cbx);
        const int selected = cbx->currentIndex();
        cbx->addItems(items);
        cbx->setCurrentIndex(selected);
    }
    cbx->setCurrentIndex(cbx->count() > 0 ? 0 : -1);
}
