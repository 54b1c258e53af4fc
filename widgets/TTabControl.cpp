#include "widgets/TTabControl.h"

#include <QTabBar>

TTabControl::TTabControl(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int) { emit Change(); });
    // A press on a tab other than the selected one is followed by currentChanged.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index == currentIndex()) emit Change();
    });
}
