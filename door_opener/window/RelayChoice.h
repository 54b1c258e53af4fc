#pragma once
// TRelayChoice: the relay combo box of an editor row. A plain combo box, except for what a screen
// reader is told: Qt's combo box on Linux gives its current item as its name ("0"), so the
// accessible name it was given ("Relay of Gate") would never be read. Here the name is that
// accessible name and the current item is the value. UI thread only.

#include <QComboBox>

class TRelayChoice : public QComboBox {
    Q_OBJECT
public:
    explicit TRelayChoice(QWidget* parent = nullptr);
};
