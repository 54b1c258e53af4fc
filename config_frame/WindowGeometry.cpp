#include "config_frame/WindowGeometry.h"

#include "platform/base/Exception.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <array>
#include <utility>

namespace {
std::optional<QRect>& DesktopOverride() {
    static std::optional<QRect> rect;
    return rect;
}

constexpr std::array<const char*, 5> kWords = {"WindowState", "Left", "Top", "Width", "Height"};
constexpr const char* kPendingFrameName = "ormelPendingFrame";

constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// The decoration around the client area: zero until the window manager has decorated the window.
QMargins Decoration(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QSize DecorationSize(const QWidget* window) {
    const QMargins m = Decoration(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// Whether the decoration is known: the window has been exposed (and with it decorated).
bool DecorationKnown(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

// The parts of the frame rectangle set while the decoration was unknown. When the window is first
// exposed in its normal state they are set again, now with the real decoration, and the object
// goes. A child of the window, found by its name.
class TPendingFrame final : public QObject {
public:
    explicit TPendingFrame(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kPendingFrameName);
        window->installEventFilter(this);
        WatchHandle();
    }

    // The pending parts, while nothing but this file has moved or resized the window since.
    static TPendingFrame* Of(const QWidget* window) {
        auto* pending = static_cast<TPendingFrame*>(
            window->findChild<QObject*>(kPendingFrameName, Qt::FindDirectChildrenOnly));
        return pending && pending->Untouched() ? pending : nullptr;
    }
    // Where a part is to be set: the pending parts, or none when someone else moved or resized
    // the window since they were set.
    static TPendingFrame* For(QWidget* window) {
        auto* pending = static_cast<TPendingFrame*>(
            window->findChild<QObject*>(kPendingFrameName, Qt::FindDirectChildrenOnly));
        if (!pending) return new TPendingFrame(window);
        if (!pending->Untouched()) pending->Forget();
        return pending;
    }
    // After setting a part: the client geometry that this leaves.
    void Set() { client_ = window_->geometry(); }

    std::optional<QPoint> pos;
    std::optional<int> width;
    std::optional<int> height;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            // The platform window exists from the show event on; its state changes may end a
            // maximised or minimised start.
            if (event->type() == QEvent::Show) WatchHandle();
            if (event->type() == QEvent::WindowStateChange) ApplyLater();
        } else if (event->type() == QEvent::Expose) {
            ApplyLater();
        }
        return false;
    }

private:
    void WatchHandle() {
        QWindow* handle = window_->windowHandle();
        if (handle && handle != watchedHandle_) {
            handle->installEventFilter(this);
            watchedHandle_ = handle;
        }
    }
    // Out of the event that reported it: resizing inside an expose or a state change would be
    // undone by what the toolkit does next with that event.
    void ApplyLater() {
        QMetaObject::invokeMethod(this, [this] { Apply(); }, Qt::QueuedConnection);
    }
    // Whether the window is where the parts left it: unmoved, or moved only by the window manager
    // putting the client inside its frame. A move or resize by anyone else overrides the parts.
    bool Untouched() const {
        const QRect now = window_->geometry();
        if (now.size() != client_.size()) return false;
        const QMargins m = Decoration(window_);
        return now.topLeft() == client_.topLeft() || now.topLeft() == client_.topLeft() + QPoint(m.left(), m.top());
    }
    void Forget() {
        pos.reset();
        width.reset();
        height.reset();
    }
    void Apply() {
        if (applied_ || !DecorationKnown(window_) || (window_->windowState() & kNotNormal)) return;
        applied_ = true;
        setObjectName(QString());  // no longer pending, whatever happens until it is deleted
        deleteLater();
        if (!Untouched()) return;
        if (pos) window_->move(*pos);
        const QSize deco = DecorationSize(window_);
        QSize client = window_->size();
        if (width) client.setWidth(*width - deco.width());
        if (height) client.setHeight(*height - deco.height());
        window_->resize(client);
    }

    QWidget* window_;
    QPointer<QWindow> watchedHandle_;
    QRect client_;
    bool applied_ = false;
};
}  // namespace

int GetWindowStateCode(const QWidget* window) {
    const Qt::WindowStates s = window->windowState();
    if (s & Qt::WindowMinimized) return 1;
    if (s & Qt::WindowMaximized) return 2;
    return 0;
}

void SetWindowStateCode(QWidget* window, int code) {
    Qt::WindowStates s = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (code == 1)
        s |= Qt::WindowMinimized;
    else if (code == 2)
        s |= Qt::WindowMaximized;
    window->setWindowState(s);
}

QRect FrameRect(const QWidget* window) {
    const QMargins m = Decoration(window);
    QRect frame = window->geometry().marginsAdded(m);
    if (const TPendingFrame* pending = TPendingFrame::Of(window)) {
        if (pending->pos) frame.moveTopLeft(*pending->pos);
        if (pending->width) frame.setWidth(*pending->width);
        if (pending->height) frame.setHeight(*pending->height);
    }
    return frame;
}

namespace {
// Sets a part of the frame rectangle: `set` changes the window, `part` records it where the
// decoration is still unknown. The pending parts are looked at before the change, which would
// otherwise count as someone else's.
template <class Set, class Part>
void SetFramePart(QWidget* window, Set set, Part part) {
    TPendingFrame* pending = DecorationKnown(window) ? nullptr : TPendingFrame::For(window);
    set();
    if (!pending) return;
    part(*pending);
    pending->Set();
}
}  // namespace

void SetFramePosition(QWidget* window, QPoint pos) {
    // Before the platform window exists, move() places the frame's corner; afterwards Qt adds the
    // decoration it knows, none until the window is decorated.
    SetFramePart(window, [&] { window->move(pos); }, [&](TPendingFrame& p) { p.pos = pos; });
}

void SetFrameWidth(QWidget* window, int width) {
    SetFramePart(window, [&] { window->resize(width - DecorationSize(window).width(), window->height()); },
                 [&](TPendingFrame& p) { p.width = width; });
}

void SetFrameHeight(QWidget* window, int height) {
    SetFramePart(window, [&] { window->resize(window->width(), height - DecorationSize(window).height()); },
                 [&](TPendingFrame& p) { p.height = height; });
}

void ApplyGeometryValue(QWidget* window, const std::string& word, std::int32_t value) {
    const QRect frame = FrameRect(window);
    if (word == "WindowState") {
        SetWindowStateCode(window, value);
    } else if (word == "Left") {
        SetFramePosition(window, {value, frame.y()});
    } else if (word == "Top") {
        SetFramePosition(window, {frame.x(), value});
    } else if (word == "Width") {
        SetFrameWidth(window, value);
    } else if (word == "Height") {
        SetFrameHeight(window, value);
    }
}

void WriteWindowGeometry(TRegistry& reg, const QWidget* window, const std::string& prefix) {
    const QRect frame = FrameRect(window);
    const std::array<std::int32_t, 5> values = {GetWindowStateCode(window), frame.x(), frame.y(),
                                                frame.width(), frame.height()};
    for (std::size_t i = 0; i < kWords.size(); ++i) reg.WriteInteger(prefix + kWords[i], values[i]);
}

void RestoreWindowGeometry(TRegistry& reg, QWidget* window, const std::string& prefix,
                           int defClientWidth, int defClientHeight) {
    auto apply = [&](const char* word, auto fallback) {
        std::int32_t value = 0;
        try {
            value = reg.ReadInteger(prefix + word);
        } catch (const Exception&) {
            fallback();
            return;
        }
        ApplyGeometryValue(window, word, value);
    };
    // The defaults are a client size: whatever the decoration turns out to be, the client keeps it.
    auto clientSize = [window](std::optional<int> width, std::optional<int> height) {
        TPendingFrame* pending = TPendingFrame::Of(window);
        if (pending && width) pending->width.reset();
        if (pending && height) pending->height.reset();
        window->resize(width.value_or(window->width()), height.value_or(window->height()));
        if (pending) pending->Set();
    };
    apply("Left", [&] { SetFramePosition(window, {0, FrameRect(window).y()}); });
    apply("Top", [&] { SetFramePosition(window, {FrameRect(window).x(), 0}); });
    apply("Width", [&] { clientSize(defClientWidth, std::nullopt); });
    apply("Height", [&] { clientSize(std::nullopt, defClientHeight); });
    const QRect frame = FrameRect(window);
    SetFramePosition(window, KeepOnDesktop(frame.topLeft(), frame.size(), VirtualDesktopRect()));
    // Last: moving or resizing a window clears its maximised state.
    apply("WindowState", [&] { SetWindowStateCode(window, 0); });
}

QPoint KeepOnDesktop(QPoint pos, QSize frameSize, const QRect& desktop) {
    // 64-bit sums: stored coordinates are arbitrary 32-bit values.
    auto axis = [](std::int64_t coord, std::int64_t extent, std::int64_t nearEdge,
                   std::int64_t desktopExtent) -> int {
        if (coord + extent > desktopExtent) return 0;
        if (coord < nearEdge) return 0;
        return static_cast<int>(coord);
    };
    return {axis(pos.x(), frameSize.width(), desktop.left(), desktop.width()),
            axis(pos.y(), frameSize.height(), desktop.top(), desktop.height())};
}

QRect VirtualDesktopRect() {
    if (DesktopOverride()) return *DesktopOverride();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->virtualGeometry();
    return {};
}

std::optional<QRect> SetVirtualDesktopRectForTesting(std::optional<QRect> rect) {
    return std::exchange(DesktopOverride(), rect);
}
