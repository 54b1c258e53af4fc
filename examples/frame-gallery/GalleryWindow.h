#pragma once
// The gallery's host window: page 0 is the configuration frame, page 1 stands for the host
// program's own page, reached with the frame's navigation button.

#include <QWidget>

class QStackedWidget;
class TFAppConfig;

class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    // accessControl: whether the frame's BioStar 2 panel is used (it then tests the login with
    // the stored settings at once).
    explicit GalleryWindow(bool accessControl);
    TFAppConfig* Frame() const { return frame_; }
    // Scrolls the frame's rows so that the row whose header reads `header` (any case) is at the
    // top; nothing when there is no such row.
    void ScrollTo(const QString& header);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddOneRowOfEveryBuilder();

    QStackedWidget* pages_;
    TFAppConfig* frame_;
};
