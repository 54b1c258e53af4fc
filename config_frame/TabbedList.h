#pragma once
// The tabbed list the frame's multi-entry editors share: entry tabs captioned 1..N, each holding
// one entry's fields, followed by two command tabs, "+" (add entry N + 1) and "-" (remove entry
// N). The tab control's text tag holds the list's value-name prefix; its numeric tag is the guard
// flag, 0 normally and -1 while the list changes its own tabs, so that those changes are not taken
// as the user's choice. Entry i exists while its key value (prefix + key suffix + i) is not
// empty: removing an entry clears only that value. UI thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QComboBox;
class QObject;
class QWidget;
class TListBoxItem;
class TRegistry;
class TTabControl;

enum class TCommandTabOrder {
    AddThenRemove,  // "+", "-"
    RemoveThenAdd,  // "-", "+"
};

// A tab control docked in `row` below its header, filling it down to `bottomReserved` pixels
// above the row's bottom, carrying `nom` in its text tag and 0 in its guard.
TTabControl* AddTabbedListControl(TListBoxItem* row, const std::string& nom, int bottomReserved);

// Appends the two command tabs in `order`. Call once, after the entry tabs of the first build.
void AppendCommandTabs(TTabControl* tc, TCommandTabOrder order);

// The number of entry tabs: the tabs that are not command tabs.
int EntryTabCount(const TTabControl* tc);

// Builds an entry tab captioned `caption` in front of the command tabs (at the end when there
// are none yet): `fill` places the entry's fields on the new page. When `fill` fails, the page is
// taken out and freed and the error goes on to the caller.
QWidget* BuildEntryTab(TTabControl* tc, const QString& caption,
                       const std::function<void(QWidget* page)>& fill);

// The first build of a list whose entry 1 always exists: buildEntry(1), then buildEntry(i) for
// i = 2, 3, ... while prefix + keySuffix + i is not empty in the open store.
void BuildStoredEntries(TRegistry& Reg, const TTabControl* tc, const std::string& keySuffix,
                        const std::function<void(int i)>& buildEntry);

// The tab control's change handler shared by every list. Sender: the tab control. With the
// guard set it only clears the guard. On "-": clears prefix + keySuffix + N, frees entry tab N
// (nothing when there is none) and selects the first tab. On "+": addEntry builds entry N + 1
// (through the open store it is given), which is then selected. Entry tabs: nothing. Any failure
// is raised again as Exception with the same message, after the store is released and the guard
// cleared.
void TabbedListChange(QObject* Sender, const std::string& keySuffix,
                      const std::function<QWidget*(TRegistry& Reg, TTabControl* tc, int i)>& addEntry);

// The lists' GetList: appends `items` to the combo box (adding selects nothing by itself), then
// selects its first item, or none when it has none; only that selection is the combo's change.
void AppendItemsSelectFirst(QComboBox* cbx, const QStringList& items);
