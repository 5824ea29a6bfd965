#!/usr/bin/python3
# The accessibility tree of a running application, read over the accessibility bus (AT-SPI) as a
# screen reader reads it. Used by the desktop tests.
#
#   accessibility.py PID walk            one line per element of the application of process PID:
#                                        depth, role, states, name and where it lies on the
#                                        screen (x,y,w,h), tab-separated
#   accessibility.py PID press LABEL [ROLE]
#                                        runs the first action of the first showing element
#                                        named LABEL (of that role, when given); status 1 when
#                                        there is none
#   accessibility.py PID focus           the focused element: role, states, name and where it
#                                        lies on the screen (x,y,w,h); status 1 when none is
#
# A status of 2 means the application is not on the bus (yet).

import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The bindings warn of calls the next version renames; what they return is what is read.
warnings.simplefilter("ignore", DeprecationWarning)

STATES = {
    Atspi.StateType.SHOWING: "showing",
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.SENSITIVE: "sensitive",
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.SELECTED: "selected",
}


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        each = desktop.get_child_at_index(i)
        try:
            if each is not None and each.get_process_id() == pid:
                return each
        except GLib.Error:
            continue  # an application that went away meanwhile
    return None


def elements(node, depth=0):
    # Bounded: a tree deeper than this is a fault of its own.
    if node is None or depth > 60:
        return
    yield depth, node
    for i in range(node.get_child_count()):
        yield from elements(node.get_child_at_index(i), depth + 1)


def showing(node, depth=0):
    # Only what shows: a hidden branch holds nothing the keyboard can be on.
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and child.get_state_set().contains(Atspi.StateType.SHOWING):
            yield from showing(child, depth + 1)


def extents(node):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
    except (GLib.Error, AttributeError):
        return ""
    return f"{box.x},{box.y},{box.width},{box.height}"


def states(node):
    held = node.get_state_set()
    return ",".join(word for state, word in STATES.items() if held.contains(state))


def text(value):
    return (value or "").replace("\t", " ").replace("\n", " ")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    app = application(int(sys.argv[1]))
    if app is None:
        desktop = Atspi.get_desktop(0)
        found = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
        print("not on the bus; there:", [(each.get_name(), each.get_process_id()) for each in found if each],
              file=sys.stderr)
        return 2
    if sys.argv[2] == "walk":
        for depth, node in elements(app):
            print(f"{depth}\t{node.get_role_name()}\t{states(node)}\t{text(node.get_name())}\t{extents(node)}")
        return 0
    if sys.argv[2] == "focus":
        for node in showing(app):
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                print(f"{node.get_role_name()}\t{states(node)}\t{text(node.get_name())}\t{extents(node)}")
                return 0
        return 1
    if sys.argv[2] == "press" and len(sys.argv) > 3:
        role = sys.argv[4] if len(sys.argv) > 4 else None
        for _, node in elements(app):
            if node.get_name() != sys.argv[3] or "showing" not in states(node):
                continue
            if role is not None and node.get_role_name() != role:
                continue
            action = node.get_action_iface()
            if action is not None and action.get_n_actions() > 0:
                action.do_action(0)
                return 0
        return 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
