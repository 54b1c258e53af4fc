"""atspi_controls.py APP: the controls of the application APP as an assistive technology sees
them over AT-SPI, one "role<TAB>name" line each for every control that shows; exits 1 when one of
them has no name, 2 when APP is not on the accessibility bus within a few seconds."""
import sys
import time

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}


def nodes(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i), depth + 1)


def application(name):
    deadline = time.monotonic() + 10
    seen = []
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        seen = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        for app in seen:
            if app is not None and app.name == name:
                return app, seen
        time.sleep(0.2)
    return None, seen


def main():
    app, seen = application(sys.argv[1])
    if app is None:
        print("%r is not on the accessibility bus; there are: %s" % (sys.argv[1], [a.name for a in seen if a]))
        return 2
    unnamed = 0
    for node in nodes(app):
        if node.getRole() not in CONTROLS or not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        print("%s\t%s" % (node.getRoleName(), node.name))
        if not node.name.strip():
            unnamed += 1
    if unnamed:
        print("%d controls without a name" % unnamed)
    return 1 if unnamed else 0


sys.exit(main())
