#pragma once
// Drives a tabbed list of the frame as a user does: the tab control of a row, its captions, and
// clicks on its tabs by caption.

#include "widgets/TListBox.h"
#include "widgets/TTabControl.h"

#include <QStringList>
#include <QTabBar>
#include <QtTest>

inline TTabControl* TabsOf(TListBoxItem* row) { return row ? row->findChild<TTabControl*>() : nullptr; }

inline QStringList Captions(const TTabControl* tc) {
    QStringList captions;
    for (int i = 0; i < tc->count(); ++i) captions << tc->tabText(i);
    return captions;
}

// A mouse click on the tab captioned `caption` (the first one so captioned).
inline void ClickTab(TTabControl* tc, const QString& caption) {
    const int index = static_cast<int>(Captions(tc).indexOf(caption));
    QVERIFY2(index >= 0, qPrintable("no tab " + caption));
    QTabBar* bar = tc->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// The page of the selected tab.
inline QWidget* SelectedPage(const TTabControl* tc) { return tc->currentWidget(); }
