#include "config_frame/WindowGeometry.h"

#include "platform/base/Exception.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <array>
#include <utility>

namespace {
std::optional<QRect>& DesktopOverride() {
    static std::optional<QRect> rect;
    return rect;
}

// Frame minus client size: zero until the window manager has decorated a shown window.
QSize Decoration(const QWidget* window) {
    return window->frameGeometry().size() - window->geometry().size();
}

constexpr std::array<const char*, 5> kWords = {"WindowState", "Left", "Top", "Width", "Height"};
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

void ApplyGeometryValue(QWidget* window, const std::string& word, std::int32_t value) {
    const QPoint pos = window->pos();  // a top-level window's pos() is its frame's corner
    const QSize deco = Decoration(window);
    if (word == "WindowState") {
        SetWindowStateCode(window, value);
    } else if (word == "Left") {
        window->move(value, pos.y());
    } else if (word == "Top") {
        window->move(pos.x(), value);
    } else if (word == "Width") {
        window->resize(value - deco.width(), window->height());
    } else if (word == "Height") {
        window->resize(window->width(), value - deco.height());
    }
}

void WriteWindowGeometry(TRegistry& reg, const QWidget* window, const std::string& prefix) {
    const QRect frame = window->frameGeometry();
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
    apply("Left", [&] { window->move(0, window->pos().y()); });
    apply("Top", [&] { window->move(window->pos().x(), 0); });
    apply("Width", [&] { window->resize(defClientWidth, window->height()); });
    apply("Height", [&] { window->resize(window->width(), defClientHeight); });
    window->move(KeepOnDesktop(window->pos(), window->frameGeometry().size(), VirtualDesktopRect()));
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
