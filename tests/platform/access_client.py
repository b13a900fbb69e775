#!/usr/bin/python3
# The screen reader's side of access_test.sh: an AT-SPI client that uses the launcher by its
# accessibility tree alone, as Orca's user does, and says what it read of every screen.
#   access_client.py PID GAME_FOLDER
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

pid, game = int(sys.argv[1]), sys.argv[2]
heard, focused = [], []


def on_event(e):
    # What one frame says comes at once, a line each.
    if e.type.startswith("object:announcement"):
        heard.extend(str(e.any_data).split("\n"))
    elif e.type.startswith("object:state-changed:showing"):
        if e.detail1 and e.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            heard.extend(e.source.name.split("\n"))
    elif e.type.startswith("object:state-changed:focused") and e.detail1:
        focused.append(e.source.name)


# Listeners first: the launcher raises events only while somebody listens.
pyatspi.Registry.registerEventListener(
    on_event, "object:announcement", "object:state-changed:showing",
    "object:state-changed:focused")


def pump(seconds):
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while time.monotonic() < end:
        while ctx.iteration(False):
            pass
        time.sleep(0.02)


def fail(what):
    print("FAILED:", what, file=sys.stderr)
    sys.exit(1)


def wait(what, test, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            got = test()
        except Exception:  # an object that went with its screen
            got = None
        if got:
            return got
        pump(0.1)
    fail("no " + what + " within %d s" % seconds)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def walk(o):
    yield o
    try:
        kids = [o.getChildAtIndex(i) for i in range(o.childCount)]
    except GLib.GError:  # gone with its screen while it was read
        kids = []
    for c in kids:
        if c is not None:
            yield from walk(c)


def frame():
    return app.getChildAtIndex(0)


def elements(role=None):
    out = []
    for o in walk(frame()):
        try:
            if role is None or o.getRole() == role:
                out.append(o)
        except GLib.GError:
            pass
    return out


def named(role, name):
    for o in elements(role):
        try:
            if o.name == name:
                return o
        except GLib.GError:
            pass
    return None


def states(o):
    return set(o.getState().getStates())


def act(role, name):
    o = wait("%s %r" % (role, name), lambda: named(role, name))
    a = o.queryAction()
    if a.nActions < 1 or not a.doAction(0):
        fail("%r does nothing" % name)
    return o


def screen(title, heading):
    # A screen is there when its heading is; what it holds is read as the user hears it.
    wait("screen " + heading, lambda: named(pyatspi.ROLE_HEADING, heading))
    print(title + ":")
    for o in elements():
        if o.getRole() in (pyatspi.ROLE_FRAME,):
            continue
        line = "  %s %r" % (o.getRoleName(), o.name)
        s = states(o)
        if pyatspi.STATE_CHECKED in s:
            line += " checked"
        if pyatspi.STATE_SENSITIVE not in s and o.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            line += " unavailable"
        if o.description:
            line += " (%s)" % o.description
        print(line)


def inside(o, outer):
    a = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    b = outer.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (a.width > 0 and a.height > 0 and b.x <= a.x and b.y <= a.y and
            a.x + a.width <= b.x + b.width and a.y + a.height <= b.y + b.height)


app = wait("application of process %d" % pid, application)
title = "Marrow Vale \u2014 brasken installer v0.7.1"
if app.name != title or frame().getRole() != pyatspi.ROLE_FRAME or frame().name != title:
    fail("the application is %r, its frame %r" % (app.name, frame().name))

# The start screen: the game was found; the buttons are where the window shows them.
screen("start", "YOUR GAME")
for name in ("Choose folder\u2026", "Change\u2026", "Choose what to build"):
    b = named(pyatspi.ROLE_PUSH_BUTTON, name)
    if b is None:
        fail("no button %r on the start screen" % name)
    if pyatspi.STATE_FOCUSABLE not in states(b) or not inside(b, frame()):
        fail("%r is not focusable inside the window" % name)
if named(pyatspi.ROLE_LABEL, game) is None:
    fail("the game folder %r is not read" % game)

# Keys move the focus, and the client hears it move from button to button.
os.system("xdotool search --name 'brasken installer' windowfocus --sync key --delay 300 Tab Tab "
          ">/dev/null 2>&1")
wait("focus on Change\u2026", lambda: "Change\u2026" in focused and
     pyatspi.STATE_FOCUSED in states(named(pyatspi.ROLE_PUSH_BUTTON, "Change\u2026")))
if focused[:2] != ["Choose folder\u2026", "Change\u2026"]:
    fail("the focus moved through %r" % focused)

# The targets: two check boxes, one ticked by its action; the build button counts it.
act(pyatspi.ROLE_PUSH_BUTTON, "Choose what to build")
screen("choose", "What to build")
boxes = elements(pyatspi.ROLE_CHECK_BOX)
if [b.name for b in boxes] != ["Also for the browser", "Also for a Nintendo 3DS"]:
    fail("the check boxes are %r" % [b.name for b in boxes])
if named(pyatspi.ROLE_PUSH_BUTTON, "Build") is None or \
        pyatspi.STATE_SENSITIVE in states(named(pyatspi.ROLE_PUSH_BUTTON, "Build")):
    fail("Build is not unavailable with nothing ticked")
act(pyatspi.ROLE_CHECK_BOX, "Also for the browser")
wait("a ticked box", lambda: pyatspi.STATE_CHECKED in
     states(named(pyatspi.ROLE_CHECK_BOX, "Also for the browser")))
act(pyatspi.ROLE_PUSH_BUTTON, "Build 1")

# The build: the progress bar's value moves with the steps, and its text says where it is.
screen("progress", "Building your brasken")
print("progress:")
seen = []
while True:
    bar = named(pyatspi.ROLE_PROGRESS_BAR, "Progress")
    if bar is None:
        break
    try:
        v = bar.queryValue()
        now = (v.currentValue, Atspi.Value.get_text(bar), bar.description)
    except Exception:
        break
    if not seen or seen[-1] != now:
        seen.append(now)
        print("  %g %r (%s)" % now)
    pump(0.1)
values = [round(v) for v, _, _ in seen]
if 33 not in values or 67 not in values and 66 not in values or values != sorted(values):
    fail("the bar's value went %r" % values)
if not any(d == "Compiling" for _, _, d in seen):
    fail("the step was never described: %r" % seen)

# Ready: the Play button, and the end was announced.
screen("ready", "Ready to play")
if named(pyatspi.ROLE_PUSH_BUTTON, "Play Marrow Vale") is None:
    fail("no Play button")
wait("the end heard", lambda: "Ready to play" in heard)
# The steps are heard as they move, a few seconds apart at most.
if "Building your brasken" not in heard or \
        not any(h.startswith("Step ") and " of 3:" in h for h in heard):
    fail("the build's start and steps were not heard: %r" % heard)

# A build that fails: its reason is read, and heard.
open(os.path.join(game, "fail"), "w").close()
act(pyatspi.ROLE_PUSH_BUTTON, "Rebuild")
act(pyatspi.ROLE_PUSH_BUTTON, "Choose what to build")
act(pyatspi.ROLE_PUSH_BUTTON, "Build 1")
screen("failure", "The build stopped")
reason = "The game folder is locked"
if named(pyatspi.ROLE_LABEL, reason) is None:
    fail("the reason is not read")
output = [o for o in elements(pyatspi.ROLE_TEXT)]
if not output or "Setup stopped: the game folder is locked" not in \
        output[0].queryText().getText(0, -1):
    fail("the setup's output is not read")
wait("the reason heard", lambda: reason in heard)
print("heard:", heard)
