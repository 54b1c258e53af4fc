#pragma once
// The yardstick of the door opener's start: a bare Qt window with `buttons` buttons in a scroll
// list, as plain as Qt makes it. Header-only so the bare probe links nothing of the program.

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

inline std::unique_ptr<QWidget> BareWindow(int buttons) {
    auto w = std::make_unique<QWidget>();
    w->resize(550, 605);
    auto* layout = new QVBoxLayout(w.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(w.get());
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < buttons; ++i) {
        auto* b = new QPushButton(QString("Door %1").arg(i), content);
        b->setFixedHeight(25);
        list->addWidget(b);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return w;
}
