#include "config_frame/WindowGeometry.h"

#include "platform/base/Exception.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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
constexpr const char* kPendingStateName = "ormelPendingState";
constexpr const char* kRestoreFrameName = "ormelRestoreFrame";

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

// A state set before the platform window exists waits for the show: setting it at once would
// create the platform window, after which a position no longer places the frame's corner (and
// a later page set, applied before the show, would land off by the decoration). A child of the
// window, found by its name.
class TPendingState final : public QObject {
public:
    static TPendingState* Of(const QWidget* window) {
        return static_cast<TPendingState*>(window->findChild<QObject*>(kPendingStateName, Qt::FindDirectChildrenOnly));
    }
    static void Set(QWidget* window, Qt::WindowStates state) {
        TPendingState* pending = Of(window);
        if (!pending) pending = new TPendingState(window);
        pending->state = state;
    }
    Qt::WindowStates state;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the platform window is mapped: the window manager maps
        // it in this state.
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            setObjectName(QString());
            const Qt::WindowStates s = state;
            deleteLater();
            window_->setWindowState(s);
        }
        return false;
    }

private:
    explicit TPendingState(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kPendingStateName);
        window->installEventFilter(this);
    }
    QWidget* window_;
};

// The normal frame rectangle of a window that is maximised or minimised (or starts so): the
// rectangle it takes when it is next normal, whatever the window manager gives back (a window
// mapped maximised gets back the client size it asked for, without its decoration). A child of
// the window, found by its name; it goes once it has applied the rectangle.
class TRestoreFrame final : public QObject {
public:
    static TRestoreFrame* Of(const QWidget* window) {
        return static_cast<TRestoreFrame*>(window->findChild<QObject*>(kRestoreFrameName, Qt::FindDirectChildrenOnly));
    }
    static void Set(QWidget* window, const QRect& frame) {
        TRestoreFrame* restore = Of(window);
        if (!restore) restore = new TRestoreFrame(window);
        restore->frame = frame;
    }
    static void Clear(QWidget* window) { delete Of(window); }
    QRect frame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || (window_->windowState() & kNotNormal)) return false;
        // The state changes first; the window manager's restored geometry, and the decoration
        // of a normal window with it, follow as a resize. The rectangle is set after that (out
        // of the event, which the toolkit still handles after this), or, should no resize come,
        // a moment later.
        if (event->type() == QEvent::WindowStateChange) {
            restoring_ = true;
            QTimer::singleShot(kRestoreWaitMs, this, [this] { Apply(); });
        } else if (event->type() == QEvent::Resize && restoring_) {
            QMetaObject::invokeMethod(this, [this] { Apply(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    explicit TRestoreFrame(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kRestoreFrameName);
        window->installEventFilter(this);
    }
    void Apply() {
        if (applied_ || (window_->windowState() & kNotNormal)) return;  // maximised again meanwhile
        applied_ = true;
        setObjectName(QString());
        deleteLater();
        SetFramePosition(window_, frame.topLeft());
        SetFrameWidth(window_, frame.width());
        SetFrameHeight(window_, frame.height());
    }
    static constexpr int kRestoreWaitMs = 2000;  // a restore from minimised brings no resize
    QWidget* window_;
    bool restoring_ = false;
    bool applied_ = false;
};
}  // namespace

int GetWindowStateCode(const QWidget* window) {
    const TPendingState* pending = TPendingState::Of(window);
    const Qt::WindowStates s = pending ? pending->state : window->windowState();
    if (s & Qt::WindowMinimized) return 1;
    if (s & Qt::WindowMaximized) return 2;
    return 0;
}

namespace {
Qt::WindowStates CurrentState(const QWidget* window) {
    const TPendingState* pending = TPendingState::Of(window);
    return pending ? pending->state : window->windowState();
}
}  // namespace

void SetWindowStateCode(QWidget* window, int code) {
    Qt::WindowStates s = CurrentState(window) & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (code == 1)
        s |= Qt::WindowMinimized;
    else if (code == 2)
        s |= Qt::WindowMaximized;
    if (!window->testAttribute(Qt::WA_WState_Created))
        TPendingState::Set(window, s);
    else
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

QRect NormalFrameRect(const QWidget* window) {
    if (!(CurrentState(window) & kNotNormal)) return FrameRect(window);
    if (const TRestoreFrame* restore = TRestoreFrame::Of(window)) return restore->frame;
    // Qt keeps the normal client rectangle while the window is maximised or minimised; the
    // decoration around it is the one the window has.
    const QRect normal = window->normalGeometry();
    if (!normal.isValid()) return FrameRect(window);
    return normal.marginsAdded(Decoration(window));
}

TGeometryValues ReadGeometryValues(TRegistry& reg, const std::string& prefix) {
    TGeometryValues values;
    std::array<std::optional<std::int32_t>*, 5> fields = {&values.state, &values.left, &values.top, &values.width,
                                                         &values.height};
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        try {
            *fields[i] = reg.ReadInteger(prefix + kWords[i]);
        } catch (const Exception&) {
            // Not stored (yet): this word keeps what the window has.
        }
    }
    return values;
}

namespace {
// A frame size larger than the work area shrunk to fit it; one that fits is kept.
QSize FitToWorkArea(QSize frame) {
    const QRect area = WorkAreaRect();
    if (area.isEmpty()) return frame;
    return frame.boundedTo(area.size());
}

void ApplyFrame(QWidget* window, const QRect& frame) {
    SetFramePosition(window, frame.topLeft());
    SetFrameWidth(window, frame.width());
    SetFrameHeight(window, frame.height());
}

// Sets the state over the normal frame the window has now. A window that shows maximised or
// minimised before its decoration is known gets back, when un-maximised, the client size it asked
// for: it takes its frame when it is next normal.
void ApplyState(QWidget* window, int code) {
    if (code == 1 || code == 2) {
        if (!DecorationKnown(window)) TRestoreFrame::Set(window, FrameRect(window));
    } else {
        TRestoreFrame::Clear(window);
    }
    SetWindowStateCode(window, code);
}
}  // namespace

void ApplyGeometryValues(QWidget* window, const TGeometryValues& values) {
    if (!values.left && !values.top && !values.width && !values.height) {
        if (values.state) ApplyState(window, *values.state);
        return;
    }
    QRect frame = NormalFrameRect(window);
    if (values.left) frame.moveLeft(*values.left);
    if (values.top) frame.moveTop(*values.top);
    if (values.width) frame.setWidth(*values.width);
    if (values.height) frame.setHeight(*values.height);
    frame.setSize(FitToWorkArea(frame.size()));
    const int code = values.state.value_or(GetWindowStateCode(window));
    // Before the platform window exists a state is only pending: the rectangle is set at once.
    const bool created = window->testAttribute(Qt::WA_WState_Created);
    if (!created || !(window->windowState() & kNotNormal)) {
        ApplyFrame(window, frame);
        ApplyState(window, code);
    } else {
        // Maximised or minimised: the rectangle waits for the window to be normal again, which
        // it is at once for state 0.
        TRestoreFrame::Set(window, frame);
        SetWindowStateCode(window, code);
    }
}

void WriteWindowGeometry(TRegistry& reg, const QWidget* window, const std::string& prefix) {
    const QRect frame = NormalFrameRect(window);
    const std::array<std::int32_t, 5> values = {GetWindowStateCode(window), frame.x(), frame.y(),
                                                frame.width(), frame.height()};
    for (std::size_t i = 0; i < kWords.size(); ++i) reg.WriteInteger(prefix + kWords[i], values[i]);
}

void RestoreWindowGeometry(TRegistry& reg, QWidget* window, const std::string& prefix,
                           int defClientWidth, int defClientHeight) {
    const TGeometryValues values = ReadGeometryValues(reg, prefix);
    // Missing sizes: the defaults are a client size, whatever the decoration turns out to be.
    if (!values.width || !values.height) {
        if (TPendingFrame* pending = TPendingFrame::Of(window)) {
            if (!values.width) pending->width.reset();
            if (!values.height) pending->height.reset();
        }
        window->resize(values.width ? window->width() : defClientWidth,
                       values.height ? window->height() : defClientHeight);
        if (TPendingFrame* pending = TPendingFrame::Of(window)) pending->Set();
    }
    SetFramePosition(window, {values.left.value_or(0), values.top.value_or(0)});
    if (values.width) SetFrameWidth(window, *values.width);
    if (values.height) SetFrameHeight(window, *values.height);
    const QRect frame = FrameRect(window);
    const QSize fitted = FitToWorkArea(frame.size());
    if (fitted.width() != frame.width()) SetFrameWidth(window, fitted.width());
    if (fitted.height() != frame.height()) SetFrameHeight(window, fitted.height());
    SetFramePosition(window, KeepOnDesktop(frame.topLeft(), fitted, VirtualDesktopRect()));
    // Last: moving or resizing a window clears its maximised state.
    ApplyState(window, values.state.value_or(0));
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

QRect WorkAreaRect() {
    if (DesktopOverride()) return *DesktopOverride();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableVirtualGeometry();
    return {};
}

std::optional<QRect> SetVirtualDesktopRectForTesting(std::optional<QRect> rect) {
    return std::exchange(DesktopOverride(), rect);
}
