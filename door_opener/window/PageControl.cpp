#include "door_opener/window/PageControl.h"

#include <QStackedWidget>
#include <QVBoxLayout>

TPageControl::TPageControl(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    stack_->addWidget(new QWidget);  // position 0: "no page"
    connect(stack_, &QStackedWidget::currentChanged, this, [this](int) { emit Change(); });
}

void TPageControl::AddPage(QWidget* page) { stack_->addWidget(page); }

int TPageControl::PageCount() const { return stack_->count() - 1; }

int TPageControl::TabIndex() const { return stack_->currentIndex() - 1; }

void TPageControl::SetTabIndex(int index) {
    if (index < 0 || index >= PageCount()) index = -1;
    stack_->setCurrentIndex(index + 1);
}

QWidget* TPageControl::ActiveTab() const {
    return TabIndex() < 0 ? nullptr : stack_->currentWidget();
}

void TPageControl::SetActiveTab(QWidget* page) {
    const int pos = page ? stack_->indexOf(page) : -1;
    SetTabIndex(pos <= 0 ? -1 : pos - 1);
}
