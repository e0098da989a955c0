#!/usr/bin/python3
"""Prints the accessibility tree of Velmora's window as a screen reader sees it (AT-SPI).

Run on a desktop session with the accessibility bus up and Velmora started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; needs python3-pyatspi. Hidden nodes are left out unless
--all is given. Not run by the tests: it needs a real display and bus.
"""
import sys

import pyatspi

SHOWN = ("checked", "selected", "active", "focused", "sensitive", "showing", "busy")


def states(node):
    held = node.getState()
    names = []
    for name in SHOWN:
        if held.contains(getattr(pyatspi, "STATE_" + name.upper())):
            names.append(name)
    return names


def value(node):
    try:
        v = node.queryValue()
        return " value=%g [%g..%g]" % (v.currentValue, v.minimumValue, v.maximumValue)
    except NotImplementedError:
        return ""


def actions(node):
    try:
        a = node.queryAction()
        return " actions=" + ",".join(a.getName(i) for i in range(a.nActions)) if a.nActions else ""
    except NotImplementedError:
        return ""


def walk(node, depth, show_all):
    held = states(node)
    if not show_all and depth > 1 and "showing" not in held:
        return
    print("%s%s \"%s\" {%s}%s%s" % ("  " * depth, node.getRoleName(), node.name,
                                    " ".join(s for s in held if s not in ("showing", "sensitive"))
                                    + ("" if "sensitive" in held else " disabled"),
                                    value(node), actions(node)))
    for child in node:
        if child is not None:
            walk(child, depth + 1, show_all)


def main():
    show_all = "--all" in sys.argv
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [app for app in desktop if app is not None and "velmora" in (app.name or "").lower()]
    if not apps:
        sys.exit("Velmora is not on the accessibility bus")
    for app in apps:
        walk(app, 0, show_all)


if __name__ == "__main__":
    main()
