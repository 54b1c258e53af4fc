// The list box on its own: order under insertion and removal, items freed behind the list's back,
// the one selection, presses and double clicks, visibility of added items, docked children.

#include "widgets/TListBox.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {
constexpr int kItemHeight = 35;

TListBoxItem* NewItem(const TListBox& list, const char* name) {
    auto* item = new TListBoxItem(list.Content());
    item->SetItemHeight(kItemHeight);
    item->setObjectName(name);
    return item;
}

QStringList Names(const TListBox& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) names << list.ItemByIndex(i)->objectName();
    return names;
}

// Records double clicks that reach it, to tell a taken event from one passed on.
class DoubleClickHost : public QWidget {
public:
    int received = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        ++received;
        event->accept();
    }
};
}  // namespace

class ListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        host_ = std::make_unique<DoubleClickHost>();
        host_->resize(300, 400);
        list_ = new TListBox(host_.get());
        list_->setGeometry(0, 0, 300, 400);
        for (const char* name : {"a", "b", "c"}) list_->AddItem(NewItem(*list_, name));
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    }
    void cleanup() { host_.reset(); }

    void insertClampsAndKeepsOrder_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("front") << 0 << QStringList{"x", "a", "b", "c"};
        QTest::newRow("middle") << 2 << QStringList{"a", "b", "x", "c"};
        QTest::newRow("end") << 3 << QStringList{"a", "b", "c", "x"};
        QTest::newRow("below range") << -4 << QStringList{"x", "a", "b", "c"};
        QTest::newRow("past the end") << 99 << QStringList{"a", "b", "c", "x"};
    }
    void insertClampsAndKeepsOrder() {
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        TListBoxItem* x = NewItem(*list_, "x");
        list_->InsertItem(index, x);
        QCOMPARE(Names(*list_), expected);
        QCOMPARE(list_->IndexOf(x), static_cast<int>(expected.indexOf("x")));
        QVERIFY(x->isVisible());  // at once, not at the layout's queued show
        QCOMPARE(list_->ItemByIndex(list_->Count()), nullptr);
        QCOMPARE(list_->ItemByIndex(-1), nullptr);
    }

    void removedItemIsHiddenAndOutOfTheList() {
        TListBoxItem* b = list_->ItemByIndex(1);
        list_->RemoveItem(b);
        QCOMPARE(Names(*list_), (QStringList{"a", "c"}));
        QCOMPARE(list_->IndexOf(b), -1);
        QVERIFY(b->isHidden());
        QCOMPARE(b->parentWidget(), list_->Content());  // still owned: the caller frees it
        list_->RemoveItem(b);  // a second removal leaves the list alone
        QCOMPARE(list_->Count(), 2);
        delete b;
        QCOMPARE(list_->IndexOf(nullptr), -1);  // never the trailing stretch
    }

    void itemFreedElsewhereDropsOutWithItsSelection() {
        list_->SetItemIndex(1);
        delete list_->ItemByIndex(1);
        QCOMPARE(Names(*list_), (QStringList{"a", "c"}));
        QCOMPARE(list_->ItemIndex(), -1);
        list_->SetItemIndex(1);
        QCOMPARE(list_->ItemIndex(), 1);
    }

    void oneSelectionThatFollowsItsItem() {
        list_->SetItemIndex(0);
        list_->SetItemIndex(2);
        QCOMPARE(list_->ItemIndex(), 2);
        QVERIFY(!list_->ItemByIndex(0)->IsSelected());
        QVERIFY(list_->ItemByIndex(2)->IsSelected());

        list_->InsertItem(0, NewItem(*list_, "x"));
        QCOMPARE(list_->ItemIndex(), 3);  // still "c"

        list_->SetItemIndex(7);
        QCOMPARE(list_->ItemIndex(), -1);
        QVERIFY(!list_->ItemByIndex(3)->IsSelected());

        list_->SetItemIndex(1);
        TListBoxItem* a = list_->ItemByIndex(1);
        list_->RemoveItem(a);
        QCOMPARE(list_->ItemIndex(), -1);
        QVERIFY(!a->IsSelected());
        list_->InsertItem(0, a);  // put back, it comes back unselected
        QCOMPARE(list_->ItemIndex(), -1);
    }

    void pressSelectsOnlyWhenAskedAndNotThroughControls() {
        TListBoxItem* b = list_->ItemByIndex(1);
        auto* button = new QPushButton("go", b);
        button->setGeometry(200, 5, 60, 25);
        button->show();
        const QPoint free(20, kItemHeight / 2);

        QTest::mousePress(b, Qt::LeftButton, {}, free);
        QCOMPARE(list_->ItemIndex(), -1);  // off by default: the frame's rows never highlight

        list_->SetSelectOnPress(true);
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(list_->ItemIndex(), -1);
        QTest::mousePress(b, Qt::LeftButton, {}, free);
        QCOMPARE(list_->ItemIndex(), 1);
    }

    void doubleClickIsTakenOnlyWhenListenedTo() {
        TListBoxItem* a = list_->ItemByIndex(0);
        QTest::mouseDClick(a, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(host_->received, 1);  // nobody listens: passed on to the parents

        QSignalSpy spy(list_, &TListBox::DoubleClicked);
        QTest::mouseDClick(a, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, QPoint(20, 380));  // below the items
        QCOMPARE(spy.count(), 2);
        QCOMPARE(host_->received, 1);
    }

    void itemHiddenOnPurposeStaysHidden() {
        TListBoxItem* later = NewItem(*list_, "later");
        later->hide();
        list_->AddItem(later);
        QVERIFY(later->isHidden());
        later->show();
        QVERIFY(later->isVisible());
    }

    void clearFreesEveryItem() {
        std::vector<QPointer<TListBoxItem>> items;
        for (int i = 0; i < list_->Count(); ++i) items.emplace_back(list_->ItemByIndex(i));
        list_->SetItemIndex(0);
        list_->Clear();
        QCOMPARE(list_->Count(), 0);
        QCOMPARE(list_->ItemIndex(), -1);
        for (const auto& item : items) QVERIFY(item.isNull());
        list_->AddItem(NewItem(*list_, "again"));
        QCOMPARE(Names(*list_), (QStringList{"again"}));
    }

    void updatesNestAndUnbalancedEndIsHarmless() {
        list_->BeginUpdate();
        list_->BeginUpdate();
        list_->EndUpdate();
        QVERIFY(!list_->Content()->isVisible());
        list_->EndUpdate();
        QVERIFY(list_->Content()->isVisible());
        list_->EndUpdate();
        list_->BeginUpdate();
        QVERIFY(!list_->Content()->isVisible());  // the extra end didn't leave a debt
        list_->EndUpdate();
        QVERIFY(list_->Content()->isVisible());
    }

    void dockedChildrenFollowTheItem_data() {
        QTest::addColumn<int>("dock");
        QTest::addColumn<int>("size");
        QTest::addColumn<QRect>("expected");  // in an item of 200 x 35, margins 10, 5, 10, 5
        QTest::newRow("top") << static_cast<int>(TListBoxItem::Dock::Top) << 25 << QRect(10, 5, 180, 25);
        QTest::newRow("bottom") << static_cast<int>(TListBoxItem::Dock::Bottom) << 1 << QRect(10, 29, 180, 1);
        QTest::newRow("client") << static_cast<int>(TListBoxItem::Dock::Client) << 0 << QRect(10, 5, 180, 25);
        QTest::newRow("right") << static_cast<int>(TListBoxItem::Dock::Right) << 23 << QRect(167, 5, 23, 25);
    }
    void dockedChildrenFollowTheItem() {
        QFETCH(int, dock);
        QFETCH(int, size);
        QFETCH(QRect, expected);
        auto* item = new TListBoxItem(host_.get());  // shown, so resizes arrive at once
        item->SetItemHeight(kItemHeight);
        item->resize(100, kItemHeight);
        item->show();
        auto* child = new QWidget(item);
        item->DockChild(child, static_cast<TListBoxItem::Dock>(dock), size, QMargins(10, 5, 10, 5));
        item->resize(200, kItemHeight);
        QCOMPARE(child->geometry(), expected);
        item->resize(10, kItemHeight);  // narrower than the margins: no negative width
        QCOMPARE(child->width(), 0);
    }

private:
    std::unique_ptr<DoubleClickHost> host_;
    TListBox* list_ = nullptr;
};

QTEST_MAIN(ListBoxTest)
#include "ListBox_test.moc"
