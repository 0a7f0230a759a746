"""The window as a screen reader reads it through AT-SPI: the accessibility
tree it gets, and the gauge's value changes while an effect runs.

Run on a display and a session bus of their own (screen_reader_test.sh):
  screen_reader_tree.py DAPPLIX WORK_FOLDER
Prints the tree as read. Exits with 0 when every check holds, 1 when one
fails, and 77 when the accessibility bus cannot start.
"""

import struct
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

program, work = sys.argv[1], sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message, file=sys.stderr)


def bmp(width, height):
    """A 24-bit picture of one grey, bottom row first."""
    stride = (width * 3 + 3) // 4 * 4
    pixels = (b"\x80\x80\x80" * width).ljust(stride, b"\0") * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 54) + header + pixels


def pump(seconds, until=lambda: False):
    """Lets events arrive for up to `seconds`, or until `until()` holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        while context.iteration(False):
            pass
        time.sleep(0.02)


def relations(node):
    found = []
    for relation in node.getRelationSet():
        for index in range(relation.getNTargets()):
            found.append((relation.getRelationType().value_nick, relation.getTarget(index)))
    return found


def describe(node):
    """One line of the tree: role, name, states that matter, and what the
    node's interfaces hold."""
    line = "[%s] %r" % (node.getRoleName(), node.name)
    interfaces = pyatspi.listInterfaces(node)
    if "Text" in interfaces:
        text = node.queryText()
        line += " text=%r" % text.getText(0, text.characterCount)
    if "Value" in interfaces:
        value = node.queryValue()
        line += " value=%g (%g to %g)" % (value.currentValue, value.minimumValue, value.maximumValue)
    if node.getRoleName() == "list":
        entries = [entry.name for entry in node]
        line += " %d entries, %s" % (len(entries), ", ".join(entries[:3] + ["..."] + entries[-1:]))
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        line += " not showing"
    for kind, target in relations(node):
        line += " %s [%s] %r" % (kind, target.getRoleName(), target.name)
    return line


def walk(node, depth=0):
    """Every node below `node` with its depth; a list's entries are counted,
    not listed."""
    yield depth, node
    if node.getRoleName() == "list":
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def find_application():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "Dapplix":
            return application
    return None


def nodes_of(root, role):
    return [node for _, node in walk(root) if node.getRoleName() == role]


# A screen reader, once started, tells the desktop so; applications then
# serve their trees. The bus that carries them starts on that request.
try:
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    enabled = GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True)))
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set", enabled,
                  None, Gio.DBusCallFlags.NONE, 10000, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
except GLib.Error as error:
    print("skipped: the accessibility bus cannot start: %s" % error.message)
    sys.exit(77)
# An effect's clicks are answered only once the effect has ended.
pyatspi.setTimeout(30000, 30000)

value_changes = []


def on_value_change(event):
    value_changes.append(event.source)


pyatspi.Registry.registerEventListener(on_value_change, "object:property-change:accessible-value")

picture = work + "/photo.bmp"
with open(picture, "wb") as out:
    out.write(bmp(200, 100))
log = open(work + "/program.log", "wb")
process = subprocess.Popen([program, picture], stdout=log, stderr=subprocess.STDOUT)
try:
    application = None
    shown = None

    def loaded():
        global application, shown
        application = application or find_application()
        if application is None:
            return False
        images = [node for node in nodes_of(application, "image") if node.name.startswith("photo.bmp")]
        shown = images[0] if images else None
        return shown is not None

    pump(30, loaded)
    if application is None:
        print("FAILED: the window never reached the accessibility bus", file=sys.stderr)
        sys.exit(1)

    for depth, node in walk(application):
        print("  " * depth + describe(node))

    frames = nodes_of(application, "frame")
    if [frame.name for frame in frames] != ["Orvanto - Dapplix"]:
        fail("the window is not one frame named 'Orvanto - Dapplix': %s" % [f.name for f in frames])
    if len(nodes_of(application, "tool bar")) != 1:
        fail("there is no one tool bar")
    if len(nodes_of(application, "separator")) != 4:
        fail("the toolbar does not hold four separators")

    # Each field is named by its caption and labelled by it, so a screen
    # reader says "дальность, 3".
    fields = {node.name: node for node in nodes_of(application, "text")}
    fields.update({node.name: node for node in nodes_of(application, "combo box")})
    for caption, text in [("дальность", "3"), ("длина линии", "5"), ("Цвет рамки", "clBlack"),
                          ("Ширина рамки", "3")]:
        field = fields.get(caption)
        if field is None:
            fail("no field is named %r: %s" % (caption, sorted(fields)))
            continue
        read = field.queryText().getText(0, -1)
        if read != text:
            fail("%r reads %r, not %r" % (caption, read, text))
        labels = [target for kind, target in relations(field) if kind == "labelled-by"]
        if [(label.getRoleName(), label.name) for label in labels] != [("label", caption)]:
            fail("%r is not labelled by its caption: %s" % (caption, relations(field)))

    colors = fields.get("Цвет рамки")
    if colors is not None:
        entries = [entry.name for entry in colors[0]]
        if len(entries) != 50 or entries[0] != "clBlack" or entries[-1] != "clWindowText":
            fail("the colour list holds %d entries, from %s to %s" % (len(entries), entries[:1], entries[-1:]))

    # The shown view is named by its file and size; the hidden ones are not
    # showing.
    images = nodes_of(application, "image")
    showing = [node.name for node in images if node.getState().contains(pyatspi.STATE_SHOWING)]
    if showing != ["photo.bmp, 200 × 100"] or len(images) != 3:
        fail("the images showing are %s of %d" % (showing, len(images)))

    gauges = nodes_of(application, "progress bar")
    if len(gauges) != 1 or gauges[0].name != "Ход выполнения":
        fail("no one progress bar named 'Ход выполнения': %s" % [g.name for g in gauges])
    else:
        gauge = gauges[0].queryValue()
        if (gauge.currentValue, gauge.minimumValue, gauge.maximumValue) != (0, 0, 100):
            fail("the progress bar is %g of %g to %g" % (gauge.currentValue, gauge.minimumValue,
                                                           gauge.maximumValue))

        # "раскидать точки" on 200 x 100 pixels steps the gauge from 1 to
        # 100 and back to 0: 101 changes, each told while the effect runs.
        buttons = [node for node in nodes_of(application, "push button") if node.name == "раскидать точки"]
        action = buttons[0].queryAction()
        press = [index for index in range(action.nActions) if action.getName(index) == "Press"]
        value_changes.clear()
        action.doAction(press[0])
        pump(10, lambda: len(value_changes) >= 101)
        pump(0.5)
        from_gauge = [source for source in value_changes if source.getRoleName() == "progress bar"]
        print("value changes told by the progress bar during the effect: %d" % len(from_gauge))
        if len(from_gauge) != 101 or len(value_changes) != 101:
            fail("the effect told %d value changes, %d of them the progress bar's, not 101"
                 % (len(value_changes), len(from_gauge)))
        if gauges[0].queryValue().currentValue != 0:
            fail("after the effect the progress bar stands at %g" % gauges[0].queryValue().currentValue)
finally:
    process.terminate()
    process.wait(10)
    log.close()

if failures:
    with open(work + "/program.log", encoding="utf-8", errors="replace") as program_log:
        sys.stderr.write(program_log.read())
    sys.exit(1)
print("a screen reader reads each field by its caption, the gauge as a progress bar that follows an"
      " effect, and the view as an image named by its file")
