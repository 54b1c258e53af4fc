#pragma once
// TPageControl: a page container without visible tabs that can also show no page at all (tab
// index -1), as the main window needs while it is being created. Qt's stacked widget always shows
// one of its pages, so the "no page" state is an empty placeholder page kept in front of the
// real ones.

#include <QWidget>

class QStackedWidget;

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // Appends a page; the control takes it over. Adding pages never changes the page shown.
    void AddPage(QWidget* page);
    int PageCount() const;

    int TabIndex() const;             // -1 while no page is shown
    void SetTabIndex(int index);      // -1 (or any index out of range) shows no page
    QWidget* ActiveTab() const;       // null while no page is shown
    void SetActiveTab(QWidget* page); // null, or a page not in the control, shows no page

signals:
    // Emitted whenever the page shown actually changes, also when code changes it.
    void Change();

private:
    QStackedWidget* stack_;
};
