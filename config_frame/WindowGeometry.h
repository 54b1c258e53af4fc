#pragma once
// The window-geometry rules shared by the main window and the configuration frame: the stored
// words, the state codes, restoring with defaults and keeping a window on the desktop.
// UI thread only.
//
// What is stored and restored is the frame rectangle, the window as the user sees it with its
// title bar and borders. A window manager decorates a window only once it is shown, so before
// that the decoration's size is unknown: a position set then places the frame's corner (the
// window manager is asked for north-west gravity), and a frame size set then is applied again,
// less the real decoration, when the window is first exposed in its normal state. Where the
// platform ignores positions (Wayland), positions are kept as far as the platform reports them
// and nothing fails.

#include "platform/base/ScopedSeam.h"
#include "platform/registry/Registry.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

// Window state codes as stored: 0 normal, 1 minimised, 2 maximised; any other stored code counts as normal.
int GetWindowStateCode(const QWidget* window);
void SetWindowStateCode(QWidget* window, int code);

// The frame rectangle of a top-level window: what the user sees once the window is decorated,
// or, before that, where the frame is to go.
QRect FrameRect(const QWidget* window);
// Puts the frame's top-left corner at `pos` / gives the frame this width or height, keeping the
// rest of the frame rectangle. Works before the window is shown or created: a window that
// should keep its frame exactly must not be created (winId, create) before its position is set.
void SetFramePosition(QWidget* window, QPoint pos);
void SetFrameWidth(QWidget* window, int width);
void SetFrameHeight(QWidget* window, int height);

// The frame rectangle of the window in its normal state: the one it has now when it is normal,
// else the one that un-maximising (or restoring) gives back. What is stored as the rectangle.
QRect NormalFrameRect(const QWidget* window);

// The stored geometry words, in this order: "WindowState", "Left", "Top", "Width", "Height".
// Left/Top: the normal frame's top-left corner; Width/Height: the normal frame's size; the state
// applies over that rectangle, so un-maximising gives it back.
struct TGeometryValues {
    std::optional<std::int32_t> state, left, top, width, height;
};
// Prefix + each word through an open store instance; a value that can't be read stays empty.
TGeometryValues ReadGeometryValues(TRegistry& reg, const std::string& prefix);

// Applies a page set's values, each empty one keeping what the window has: the window is first
// put back to its normal state (the rectangle is the normal one), takes the rectangle, a frame
// size larger than the work area shrunk to fit it, and then the state. A set without a state
// leaves the window's state as it was.
void ApplyGeometryValues(QWidget* window, const TGeometryValues& values);

// Writes prefix + each word through an open store instance, in the order above: the state and
// the normal frame rectangle.
void WriteWindowGeometry(TRegistry& reg, const QWidget* window, const std::string& prefix);

// Reads prefix + each word through an open store instance and applies it as ApplyGeometryValues
// does. A value that can't be read falls back silently: Left/Top to 0, Width/Height to the
// default client size, WindowState to normal. The frame is kept on the desktop (KeepOnDesktop,
// with the size as fitted to the work area) before the state is applied, since moving a window
// clears its maximised state.
void RestoreWindowGeometry(TRegistry& reg, QWidget* window, const std::string& prefix,
                           int defClientWidth, int defClientHeight);

// The position that keeps a window of `frameSize` at `pos` on `desktop`, one axis at a time: when
// the far edge passes the desktop's extent (its width or height, not its right or bottom edge) the
// coordinate becomes 0; otherwise, when the coordinate lies before the desktop's near edge, 0.
QPoint KeepOnDesktop(QPoint pos, QSize frameSize, const QRect& desktop);

// The virtual desktop covering every screen, or the rectangle set for tests.
QRect VirtualDesktopRect();
// The desktop's work area (the virtual desktop less docks and panels), or, in tests, the whole
// rectangle set for them.
QRect WorkAreaRect();
// Tests: pretend the desktop is `rect`; std::nullopt goes back to the real screens. Returns the
// rectangle it replaces.
std::optional<QRect> SetVirtualDesktopRectForTesting(std::optional<QRect> rect);

// Tests: the desktop is `rect` for this object's lifetime, as before afterwards.
class ScopedVirtualDesktop : public ScopedSeam<std::optional<QRect>> {
public:
    explicit ScopedVirtualDesktop(QRect rect) : ScopedSeam(&SetVirtualDesktopRectForTesting, rect) {}
};
