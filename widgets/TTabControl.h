#pragma once
// The toolkit's tab control as the frame's tabbed lists use it: a tab widget whose Change signal
// tells that the user chose a tab, also when they click the tab already selected (so a command
// tab left selected still answers a click), plus the free fields the lists keep on it. Its tags
// (ControlTags) are the lists' too: the text tag holds the list's value-name prefix, the numeric
// tag its guard flag. UI thread only.

#include <QString>
#include <QTabWidget>

#include <functional>

class TTabControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TTabControl(QWidget* parent = nullptr);

    // The control's click handler. The control itself never calls it (it takes no clicks of its
    // own); buttons on its tabs call it with themselves as sender.
    std::function<void(QObject* Sender)> OnClick;
    // Free text kept for tabs added later; never shown.
    QString Hint;

signals:
    // The selected tab changed (by the user or by code that does not block signals), or the
    // user clicked the selected tab again.
    void Change();
};
