# What the configurator's window shows to assistive technology, for the test that drives it
# with the keyboard inside a fresh Debian tree: which control holds the focus, whether a
# button can be pressed, and the words of any box on top of it.
#
#   python3 deb-window.py focus           "push button: Get All Records From Device"
#   python3 deb-window.py enabled NAME    exit 0: enabled, 1: disabled, 2: no button NAME
#   python3 deb-window.py boxes           one line per dialog or alert with its labels
import sys

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "vorda-configurator":
            return app
    return None


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def describe(node):
    return node.getRoleName() + ": " + (node.name or "")


def main(command, argument=None):
    app = program()
    if app is None:
        print("(the program is not on the accessibility bus)")
        return 3
    if command == "focus":
        for node in walk(app):
            if has_state(node, pyatspi.STATE_FOCUSED):
                print(describe(node))
                return 0
        print("(nothing focused)")
        return 0
    if command == "enabled":
        for node in walk(app):
            if node.getRoleName() == "push button" and node.name == argument:
                return 0 if has_state(node, pyatspi.STATE_SENSITIVE) else 1
        return 2
    if command == "boxes":
        for window in app:
            if window is not None and window.getRoleName() in ("dialog", "alert"):
                words = [n.name for n in walk(window) if n.getRoleName() == "label" and n.name]
                print(describe(window) + " | " + " | ".join(words))
        return 0
    print("unknown command " + command)
    return 4


sys.exit(main(*sys.argv[1:]))
