// Start-up probe of a bare Qt window with 200 buttons in a scroll list, the yardstick of the door
// opener's start. Prints "shown 200" once the window is first shown and painted.

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(550, 605);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const int buttons = 200;
    for (int i = 0; i < buttons; ++i) {
        auto* b = new QPushButton(QString("Door %1").arg(i), content);
        b->setFixedHeight(25);
        list->addWidget(b);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    QCoreApplication::processEvents();
    std::printf("shown %d\n", buttons);
    std::fflush(stdout);
    return 0;
}
