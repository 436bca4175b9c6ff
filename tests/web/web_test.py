#!/usr/bin/python3
"""End-to-end tests of the web build in a real browser: WebDriver key events, the canvas's pixels,
and a screenshot for the first frame, compared with the replay tool's picture.
Usage: web_test.py ENGINE SITE REPLAY [CASE...], ENGINE one of chromium, firefox, webkit; firefox and
webkit need an X display. CASEs, such as offline, play only those cases, by default all. E2E_KEEP,
when set, names a folder that receives the screenshot of a failed case."""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

PLATFORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web")
sys.path.insert(0, PLATFORM)
import serve  # noqa: E402
import browsers  # noqa: E402

WHITE, BLUE, RED, BLACK = (255, 255, 255), (0, 0, 170), (255, 0, 0), (0, 0, 0)
W, H = 192, 352
CLOCK_HOOK = """<script>
"use strict";
// Test page only: the clock that chooses the pieces reads window.testClock seconds, the page may
// scroll, so that a scroll would show, a browser without WebAssembly is played on ?nowasm, and the
// frames' times are kept: the first one, and each change of the top row of white in column 88,
// read from the frame before it reaches the canvas. What the page's Content-Security-Policy, which
// comes after this script, refuses is kept too, and so are the screen wake locks that the page takes
// and the browser's refusal of one.
(function () {
  var query = new URLSearchParams(location.search), clock = Number(query.get("clock") || "0");
  if (query.has("nowasm")) delete window.WebAssembly;
  var put = CanvasRenderingContext2D.prototype.putImageData, row = -1;
  window.testClock = clock;
  window.rowChanges = [];
  window.refused = [];
  window.wakeLocks = [];
  if ("wakeLock" in navigator) {
    var ask = WakeLock.prototype.request;
    WakeLock.prototype.request = function () {
      return ask.apply(this, arguments).then(function (lock) { window.wakeLocks.push(lock); return lock; },
                                             function (e) { window.wakeRefused = String(e); throw e; });
    };
  }
  document.addEventListener("securitypolicyviolation", function (e) { window.refused.push(e.violatedDirective + " " + e.blockedURI); });
  Date.now = function () { return window.testClock * 1000; };
  function top_row(frame) {
    for (var y = 0; y < frame.height; y++)
      if (frame.data[(y * frame.width + 88) * 4 + 2] == 255) return y;
    return -1;
  }
  CanvasRenderingContext2D.prototype.putImageData = function (frame) {
    var now = performance.now(), r = top_row(frame);
    if (window.firstFrame === undefined) window.firstFrame = now;
    if (r != row) window.rowChanges.push([now, r]);
    row = r;
    return put.apply(this, arguments);
  };
})();
</script>
<style>html { overflow: auto !important; } body { overflow: visible !important; } body::after { content: ""; display: block; height: 300vh; }</style>
"""
# The bounding box in game pixels of the white squares of the falling piece, or null; the canvas's
# own pixels, read back. A page still loading has no canvas yet.
PIECE_BOX = """
var c = (window.frames.length ? window.frames[0].document : document).getElementById("canvas");
if (!c) return null;
var d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data, box = null;
for (var y = 0; y < c.height; y++)
  for (var x = 0; x < c.width; x++) {
    var i = (y * c.width + x) * 4;
    if (d[i] == 255 && d[i + 1] == 255 && d[i + 2] == 255)
      box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
  }
return box;
"""
# The test page in a frame of another page, as on a game portal.
FRAME_PAGE = '<!doctype html><title>portal</title><iframe src="test.html?clock=2" width="400" height="600"></iframe>'
# The distinct colours of a region of the canvas, as "r,g,b" strings.
REGION_COLOURS = """
var d = document.getElementById("canvas").getContext("2d").getImageData(arguments[0], arguments[1], arguments[2], arguments[3]).data;
var seen = {};
for (var i = 0; i < d.length; i += 4) seen[d[i] + "," + d[i + 1] + "," + d[i + 2]] = true;
return Object.keys(seen).sort();
"""


class Failure(Exception):
    pass


class Skip(Exception):
    """A case that this engine cannot run, and why."""


def page(site):
    """index.html with the test's clock hook at the head of the document."""
    with open(os.path.join(site, "index.html")) as f:
        html = f.read()
    return html.replace("<head>", "<head>\n" + CLOCK_HOOK, 1)


def wait_for(what, test, seconds=10):
    """Polls test() until it gives a true value, which is returned; fails naming what was awaited."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.02)
    raise Failure("%s: not within %d s" % (what, seconds))


# The distinct colours of a region (x, y, w, h) of the canvas.
def colours(b, x, y, w, h):
    return b.execute(REGION_COLOURS, x, y, w, h)


# Fails unless the region is all of one colour.
def expect_region(b, region, colour):
    got = colours(b, *region)
    want = ["%d,%d,%d" % colour]
    if got != want:
        raise Failure("region %s: expected %s, got %s" % (region, want, got))


# Waits until the region is all of one colour.
def wait_region(b, region, colour, seconds=10):
    want = ["%d,%d,%d" % colour]
    wait_for("region %s showing %s" % (region, colour), lambda: colours(b, *region) == want, seconds)


# The falling piece's white squares' bounds on the canvas, [x0, y0, x1, y1], or None.
def piece_box(b):
    return b.execute(PIECE_BOX)


def start_game(b, base, clock):
    """Opens the test page with the clock at CLOCK and waits for the first frame."""
    b.get("%s/test.html?clock=%d" % (base, clock))
    wait_for("the first frame", lambda: piece_box(b))


# The game's exit status as the page shows it, or None while it runs or the page loads.
def status(b):
    return b.execute('return document.body && document.body.getAttribute("data-status");')


# Waits for the end of the game, which must end with status 0.
def wait_end(b, seconds):
    wait_for("the end of the game", lambda: status(b) is not None, seconds)
    if status(b) != "0":
        raise Failure("the game ended with status %s" % status(b))


# Holds a key for a while: long enough for the game's loop to sample it.
def hold(b, key, seconds):
    b.key_down(key)
    time.sleep(seconds)
    b.key_up(key)


def canvas_screenshot(b):
    """The canvas as the screen shows it, cropped from the viewport's screenshot, and the scale."""
    shot = Image.open(io.BytesIO(b.screenshot())).convert("RGB")
    r = b.execute('var r = document.getElementById("canvas").getBoundingClientRect(); '
                  'return [r.left, r.top, r.width, r.height, window.devicePixelRatio];')
    k = round(r[2] * r[4] / W)
    # The browser puts a canvas at half a pixel on the next whole one.
    left, top = int(r[0] * r[4] + 0.5), int(r[1] * r[4] + 0.5)
    return shot.crop((left, top, left + W * k, top + H * k)), k


def sharp_picture(shot, k):
    """The game's picture from a screenshot enlarged k times; every k x k block must be one colour."""
    small = shot.resize((W, H), Image.NEAREST)
    if shot.tobytes() != small.resize((W * k, H * k), Image.NEAREST).tobytes():
        raise Failure("the canvas is not drawn as sharp %dx%d squares" % (k, k))
    return small


def shown_piece(b):
    """The picture on the screen and the row of its piece, once the screenshot shows the piece."""
    shot, k = canvas_screenshot(b)
    picture = sharp_picture(shot, k)
    rows = [y for y in range(H) if picture.getpixel((88, y)) == WHITE]
    return rows and (picture, rows[0] // 16)


# The first frame, with the clock at 2, pixel for pixel as the replay tool draws it. A screenshot may
# show the page a moment later than its scripts see it, so the piece's row is read from the
# screenshot itself.
def check_first_frame(b, replay, work):
    wait_for("the first frame", lambda: piece_box(b))
    picture, row = wait_for("the piece in a screenshot", lambda: shown_piece(b))
    bmp = os.path.join(work, "replay.bmp")
    script = "clock 2\npiece 5 %d 0 0\nframe %s\n" % (row, bmp)
    subprocess.run([replay], input=script.encode(), check=True, timeout=30)
    expected = Image.open(bmp).convert("RGB")
    differing = sum(1 for a, e in zip(picture.getdata(), expected.getdata()) if a != e)
    if differing:
        raise Failure("%d pixels differ from the replay tool's frame" % differing)


# The first frame as the replay tool draws it, in a page that keeps its Content-Security-Policy.
def case_first_frame(b, base, replay, work):
    start_game(b, base, 2)
    check_first_frame(b, replay, work)
    refused = b.execute("return window.refused;")
    if refused:
        raise Failure("the Content-Security-Policy refused %s" % refused)


# Held keys carry the O to the left wall, then to the right one.
def case_walls(b, base, replay, work):
    start_game(b, base, 2)
    b.key_down("Left")
    wait_for("the piece at the left wall", lambda: piece_box(b)[0] == 16)
    b.key_up("Left")
    b.key_down("Right")
    wait_for("the piece at the right wall", lambda: piece_box(b)[2] == W - 16 - 2)
    b.key_up("Right")


# A held Down drops the O to the floor, where it locks.
def case_drop_locks(b, base, replay, work):
    start_game(b, base, 2)
    hold(b, "Down", 1.2)
    wait_region(b, (80, 304, 32, 32), BLUE)
    expect_region(b, (0, 0, 16, 352), RED)


# Two lying I pieces against the walls and an O between them complete the bottom row, which goes.
def case_rows_removed(b, base, replay, work):
    start_game(b, base, 3)
    hold(b, "Left", 0.5)
    hold(b, "Down", 0.2)
    wait_region(b, (16, 320, 64, 16), BLUE)
    b.execute("window.testClock = 2;")
    hold(b, "Right", 0.5)
    hold(b, "Down", 0.2)
    wait_region(b, (112, 320, 64, 16), BLUE)
    hold(b, "Down", 0.2)
    wait_region(b, (16, 320, 64, 16), BLACK)
    for region, colour in (((80, 320, 32, 16), BLUE), ((112, 320, 64, 16), BLACK),
                           ((16, 304, 64, 16), BLACK), ((112, 304, 64, 16), BLACK)):
        expect_region(b, region, colour)


# Down held: the pieces pile up to the top and the game ends, offering to play again.
def case_game_over(b, base, replay, work):
    start_game(b, base, 2)
    b.key_down("Down")
    wait_end(b, 40)
    b.key_up("Down")
    if not b.execute('return document.getElementById("again").offsetParent !== null;'):
        raise Failure("no Play again after game over")


# Escape ends the game; the last picture stays, and Play again starts a new game.
def case_escape_and_again(b, base, replay, work):
    start_game(b, base, 2)
    hold(b, "Escape", 0.2)
    wait_end(b, 5)
    if not b.execute('return document.getElementById("again").offsetParent !== null;'):
        raise Failure("no Play again after Escape")
    if not piece_box(b):
        raise Failure("the last picture did not stay")
    b.execute('document.getElementById("again").click();')
    wait_for("a new game", lambda: status(b) is None and piece_box(b), 10)
    wait_for("the new game's piece falling", lambda: piece_box(b)[1] > 16, 5)
    if status(b) is not None:
        raise Failure("the new game ended at once")


# The game's keys never scroll the page, which the test page makes scrollable.
def case_no_scroll(b, base, replay, work):
    start_game(b, base, 2)
    for key in ("Down", "Up", "Left", "Right", "Escape"):
        hold(b, key, 0.1)
        scrolled = b.execute("return [window.scrollX, window.scrollY];")
        if scrolled != [0, 0]:
            raise Failure("%s scrolled the page to %s" % (key, scrolled))


# The page loses the focus while Left is held: the piece must stop where it is.
def case_blur_releases(b, base, replay, work):
    start_game(b, base, 2)
    b.key_down("Left")
    wait_for("the piece moving left", lambda: piece_box(b)[0] < 80)
    b.execute('window.dispatchEvent(new FocusEvent("blur"));')
    time.sleep(0.1)
    x = piece_box(b)[0]
    time.sleep(0.5)
    moved = piece_box(b)[0]
    b.key_up("Left")
    if moved != x:
        raise Failure("after the blur the piece went on from x %d to %d" % (x, moved))


SET_HIDDEN = """
Object.defineProperty(document, "hidden", { value: arguments[0], configurable: true });
document.dispatchEvent(new Event("visibilitychange"));
"""


# While the page is hidden the piece stays; shown again, it goes on from there, not in a burst.
def case_hidden_holds(b, base, replay, work):
    start_game(b, base, 2)
    b.execute(SET_HIDDEN, True)
    time.sleep(0.2)
    top = piece_box(b)[1]
    time.sleep(1.5)
    if piece_box(b)[1] != top:
        raise Failure("the piece fell from y %d to %d while the page was hidden" % (top, piece_box(b)[1]))
    b.execute(SET_HIDDEN, False)
    time.sleep(0.2)
    if piece_box(b)[1] > top + 16:
        raise Failure("shown again, the piece jumped from y %d to %d" % (top, piece_box(b)[1]))
    wait_for("the piece falling again", lambda: piece_box(b)[1] > top, 5)


# How many of the page's screen wake locks it holds.
HELD_LOCKS = "return window.wakeLocks.filter(function (lock) { return !lock.released; }).length;"


# The screen stays on in play: a wake lock, let go while the page is hidden, taken again when it is
# shown, and let go at the end of the game.
def case_wake_lock(b, base, replay, work):
    start_game(b, base, 2)
    if not b.execute('return "wakeLock" in navigator;'):
        raise Skip("this browser has no screen wake lock")
    wait_for("a wake lock in play, or its refusal", lambda: b.execute("return window.wakeLocks.length || window.wakeRefused;"))
    refused = b.execute("return window.wakeLocks.length ? null : window.wakeRefused;")
    if refused:
        raise Skip("the browser refuses the wake lock here: %s" % refused)
    wait_for("a wake lock in play", lambda: b.execute(HELD_LOCKS) == 1)
    b.execute(SET_HIDDEN, True)
    wait_for("the wake lock let go while hidden", lambda: b.execute(HELD_LOCKS) == 0)
    b.execute(SET_HIDDEN, False)
    wait_for("a wake lock again when shown", lambda: b.execute(HELD_LOCKS) == 1)
    hold(b, "Escape", 0.2)
    wait_end(b, 5)
    wait_for("the wake lock let go at the end", lambda: b.execute(HELD_LOCKS) == 0)


# Keys reach the game at once, also when its page is in a frame of another.
def case_in_a_frame(b, base, replay, work):
    b.get(base + "/frame.html")
    wait_for("the first frame in the frame", lambda: piece_box(b))
    b.key_down("Left")
    wait_for("the piece at the left wall, in a frame", lambda: piece_box(b)[0] == 16)
    b.key_up("Left")


# Without WebAssembly the page says so.
def case_no_webassembly(b, base, replay, work):
    b.get(base + "/test.html?nowasm")
    said = wait_for("a message", lambda: b.execute('return document.getElementById("message").textContent;'))
    if "WebAssembly" not in said:
        raise Failure("without WebAssembly the page says: %s" % said)


# Fails if the piece moves sideways within half a second: no key is held. A piece at a wall could not
# move on towards it, so the check would show nothing there: that fails too.
def expect_still(b, what):
    time.sleep(0.1)
    box = piece_box(b)
    if box[0] == 16 or box[2] == W - 18:
        raise Failure("%s, the piece is already at a wall, where stillness shows nothing" % what)
    time.sleep(0.5)
    if piece_box(b)[0] != box[0]:
        raise Failure("%s, the piece went on from x %d to %d" % (what, box[0], piece_box(b)[0]))


# Touch buttons only on a touch screen, where they hold their keys until the finger lifts, slides off
# the button, or is cancelled.
def case_touch(b, base, replay, work):
    start_game(b, base, 2)
    if b.execute('return getComputedStyle(document.getElementById("move")).display;') != "none":
        raise Failure("touch buttons shown without a touch screen")
    b.touch_emulation(True)
    try:
        start_game(b, base, 2)
        b.touch("Left", True)
        wait_for("the piece at the left wall by touch", lambda: piece_box(b)[0] == 16)
        b.touch("Left", False)
        x = piece_box(b)[0]
        b.touch("Right", True)
        wait_for("the piece moving right by touch", lambda: piece_box(b)[0] > x)
        b.slide_off("Right")
        expect_still(b, "after the finger slid off Right")
        b.touch("Right", False)
        b.touch("Right", True)
        wait_for("the piece at the right wall by touch", lambda: piece_box(b)[2] == W - 18)
        b.touch("Right", False)
        x = piece_box(b)[0]
        b.touch("Left", True)
        wait_for("the piece moving left by touch", lambda: piece_box(b)[0] < x)
        b.cancel_touches()
        expect_still(b, "after the touch on Left was cancelled")
    finally:
        b.touch_emulation(False)


# The page's own geometry: the canvas, the shown touch buttons and the shown texts, each as [left, top,
# right, bottom] in CSS pixels; the device pixel ratio, the viewport's size, the document's scrolling
# size, and whether the keys are listed.
GEOMETRY = """
function box(r) { return [r.left, r.top, r.right, r.bottom]; }
function shown(e) { return e.getClientRects().length > 0; }
function text(e) { var r = document.createRange(); r.selectNodeContents(e); return box(r.getBoundingClientRect()); }
var keys = document.getElementById("keys"), again = document.getElementById("again"), s = document.scrollingElement;
var texts = [document.getElementById("message"), keys].filter(function (e) { return shown(e) && e.textContent.trim(); });
return {
  well: box(document.getElementById("canvas").getBoundingClientRect()), ratio: window.devicePixelRatio,
  screen: [window.innerWidth, window.innerHeight], scroll: [s.scrollWidth, s.scrollHeight], keys: shown(keys),
  buttons: Array.from(document.querySelectorAll(".pad button")).filter(shown).map(function (e) { return box(e.getBoundingClientRect()); }),
  texts: texts.map(text).concat(shown(again) ? [box(again.getBoundingClientRect())] : [])
};
"""
# Phones' and tablets' screens upright: CSS pixels and device pixels per CSS pixel. Each is tried both
# ways round with touch, as Chromium's mobile emulation shows it; then a desktop's, without touch.
PHONES = [(375, 667, 2), (390, 844, 3), (412, 915, 2.625), (360, 640, 3), (820, 1180, 2)]
SCREENS = ([(w, h, r, True) for w, h, r in PHONES] + [(h, w, r, True) for w, h, r in PHONES]
           + [(1280, 800, 1, False)])
# The smallest touch target, in CSS pixels each way.
TARGET = 48


# Whether two boxes share any area.
def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


# Whether the box lies in a viewport of WIDTH x HEIGHT.
def inside(box, width, height):
    return box[0] >= 0 and box[1] >= 0 and box[2] <= width and box[3] <= height


def layout_faults(g, touch):
    """What is wrong with the page's geometry G, on a touch screen or not."""
    width, height = g["screen"]
    well, buttons, texts = g["well"], g["buttons"], g["texts"]
    k = (well[2] - well[0]) * g["ratio"] / W
    faults = []
    if k < 1 or abs(k - round(k)) > 0.01 or abs((well[3] - well[1]) * g["ratio"] / H - k) > 0.01:
        faults.append("the well at %.3f device pixels a pixel" % k)
    if not inside(well, width, height):
        faults.append("the well %s out of the screen" % well)
    if len(buttons) != (4 if touch else 0):
        faults.append("%d touch buttons" % len(buttons))
    if g["keys"] == touch:
        faults.append("the keys listed" if touch else "no keys listed")
    for i, button in enumerate(buttons):
        if button[2] - button[0] < TARGET or button[3] - button[1] < TARGET or not inside(button, width, height):
            faults.append("button %s too small or out of the screen" % button)
        if any(overlap(button, other) for other in [well] + texts + buttons[i + 1:]):
            faults.append("button %s over the well, a text or a button" % button)
    faults += ["text %s over the well" % t for t in texts if overlap(t, well)]
    if g["scroll"][0] > width or g["scroll"][1] > height:
        faults.append("the page scrolls to %s" % g["scroll"])
    return faults


def check_screen(b, base, touch):
    """The page's layout in play and after the game, on a touch screen or not."""
    b.get(base + "/index.html")
    wait_for("the first frame", lambda: piece_box(b))
    faults = layout_faults(b.execute(GEOMETRY), touch)
    hold(b, "Escape", 0.2)
    wait_end(b, 5)
    return faults + ["after the game: " + f for f in layout_faults(b.execute(GEOMETRY), touch)]


# The well whole in sight at a whole factor, the keys listed beside it, in the browser's own window.
def case_layout(b, base, replay, work):
    faults = check_screen(b, base, False)
    if faults:
        raise Failure("; ".join(faults))


# The same on phones and tablets both ways round, with touch buttons clear of the well and the texts.
def case_screens(b, base, replay, work):
    faults = []
    try:
        for width, height, ratio, touch in SCREENS:
            b.emulate(width, height, ratio, touch)
            faults += ["%dx%d at %g: %s" % (width, height, ratio, f) for f in check_screen(b, base, touch)]
    finally:
        b.end_emulation()
    if faults:
        raise Failure("; ".join(faults))


PRESSED = 'return Array.from(document.querySelectorAll(".pad .pressed")).map(function (e) { return e.textContent; }).sort();'


# The falling piece's box if it is near the top of the well, as a piece is when it comes.
def new_piece(b):
    box = piece_box(b)
    return box if box and box[1] < 64 else None


# Two fingers: Left held, then Down with it, carry the O left and hurry it down (10 rows of 32 ticks at
# 70 Hz take 4.6 s by gravity alone); both buttons show pressed. Both lifted while the O still falls,
# the next piece neither moves sideways nor hurries.
def case_two_fingers(b, base, replay, work):
    b.emulate(390, 844, 3, True)
    try:
        start_game(b, base, 2)
        b.touches(["Left"])
        wait_for("the piece moving left by touch", lambda: piece_box(b)[0] < 80)
        b.touches(["Left", "Down"])
        if b.execute(PRESSED) != ["Down", "Left"]:
            raise Failure("pressed with two fingers: %s" % b.execute(PRESSED))
        wait_for("the O hurried down ten rows", lambda: piece_box(b)[1] >= 160, 3)
        b.touches([])
        if b.execute(PRESSED):
            raise Failure("pressed after both fingers went up: %s" % b.execute(PRESSED))
        first = wait_for("the next piece", lambda: new_piece(b), 20)
        time.sleep(0.5)
        then = piece_box(b)
        if then[0] != first[0] or then[1] > first[1] + 32:
            raise Failure("with no finger down the next piece went from %s to %s" % (first, then))
    finally:
        b.end_emulation()


# Chromium's installability check of the page as a web app, its manifest served with its own type
# as make run-web serves it.
def case_installable(b, base, replay, work):
    b.get(base + "/index.html")
    wait_for("the first frame", lambda: piece_box(b))
    errors = b.installability_errors()
    if errors:
        raise Failure("not installable: %s" % errors)
    kind = b.execute('return fetch("manifest.webmanifest").then(function (r) { return r.headers.get("Content-Type"); });')
    if kind != "application/manifest+json":
        raise Failure("the manifest served as %s" % kind)


# Test page only, before the page's own scripts: navigator.getGamepads() gives the test's pads, each
# call a fresh snapshot of them as Chromium gives, in the standard mapping unless plugged in with
# another. testPads.plug(i, mapping), testPads.unplug(i) and testPads.set(i, buttons, axes) change
# them, telling the page's listeners of each pad plugged in or unplugged as a browser does; set's
# promise, and settle's, is kept two frames later, once the page has looked at the pads.
# testPads.reads counts the calls of getGamepads(), and testPads.listeners() the page's listeners for
# pads coming and going, which keep a browser looking for pads.
PAD_HOOK = """<script>
"use strict";
(function () {
  var pads = [null, null, null, null], listening = [];
  var add = window.addEventListener, remove = window.removeEventListener;
  function pad(index, mapping) {
    var buttons = [];
    for (var i = 0; i < 17; i++) buttons.push({ pressed: false, touched: false, value: 0 });
    return { index: index, id: "test pad", connected: true, mapping: mapping, timestamp: 0, buttons: buttons, axes: [0, 0, 0, 0] };
  }
  function snapshot(p) {
    return p && Object.assign({}, p, { buttons: p.buttons.map(function (b) { return Object.assign({}, b); }), axes: p.axes.slice() });
  }
  function tell(type, gamepad) {
    var e = new Event(type);
    Object.defineProperty(e, "gamepad", { value: gamepad });
    window.dispatchEvent(e);
  }
  function two_frames() {
    return new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); });
  }
  function pad_event(type) { return type === "gamepadconnected" || type === "gamepaddisconnected"; }
  window.addEventListener = function (type, f) {
    if (pad_event(type)) listening.push([type, f]);
    return add.apply(this, arguments);
  };
  window.removeEventListener = function (type, f) {
    listening = listening.filter(function (l) { return l[0] !== type || l[1] !== f; });
    return remove.apply(this, arguments);
  };
  Object.defineProperty(navigator, "getGamepads", { value: function () { testPads.reads++; return pads.map(snapshot); }, configurable: true });
  window.testPads = {
    reads: 0,
    listeners: function () { return listening.length; },
    plug: function (i, mapping) { pads[i] = pad(i, mapping === undefined ? "standard" : mapping); tell("gamepadconnected", snapshot(pads[i])); },
    unplug: function (i) { var gone = snapshot(pads[i]); pads[i] = null; gone.connected = false; tell("gamepaddisconnected", gone); },
    set: function (i, held, axes) {
      pads[i].buttons.forEach(function (b, n) { b.pressed = b.touched = held.indexOf(n) >= 0; b.value = b.pressed ? 1 : 0; });
      pads[i].axes = axes.concat([0, 0]);
      return two_frames();
    },
    settle: two_frames
  };
})();
</script>
"""
# The standard mapping's buttons that the tests press.
A, B, X, Y, BACK, START, UP, DOWN, LEFT, RIGHT = 0, 1, 2, 3, 8, 9, 12, 13, 14, 15


def pad_page(site):
    """The test page with the test's pads."""
    return page(site).replace("<head>", "<head>\n" + PAD_HOOK, 1)


def start_pad_game(b, base, clock, plugged=(0,)):
    """Opens the test page with the test's pads, the clock at CLOCK, and the pads PLUGGED in; waits for
    the first frame."""
    b.get("%s/pads.html?clock=%d" % (base, clock))
    wait_for("the first frame", lambda: piece_box(b))
    for i in plugged:
        b.execute("testPads.plug(arguments[0]);", i)


# Pad I holds BUTTONS, and its left stick at AXES; nothing, by default.
def pad(b, i, buttons=(), axes=(0, 0)):
    b.execute("return testPads.set(arguments[0], arguments[1], arguments[2]);", i, list(buttons), list(axes))


# Fails if the piece falls faster than by gravity, which takes 0.46 s a row, within 0.7 s.
def expect_unhurried(b, what):
    top = piece_box(b)[1]
    time.sleep(0.7)
    if piece_box(b)[1] > top + 32:
        raise Failure("%s, the piece hurried from y %d to %d" % (what, top, piece_box(b)[1]))


# What pad 0 holds from the O's start, as buttons and the stick's axes, and where that must take the
# piece, from its first box: to a wall, left or right of it, or hurried ten rows down (gravity alone
# takes 4.6 s; the wait is 3 s), or nowhere.
PAD_HOLDS = [
    ("D-pad left", [LEFT], [0, 0], lambda box, first: box[0] == 16),
    ("D-pad right", [RIGHT], [0, 0], lambda box, first: box[2] == W - 18),
    ("the stick left", [], [-0.9, 0], lambda box, first: box[0] < first[0]),
    ("the stick right", [], [0.9, 0.2], lambda box, first: box[0] > first[0]),
    ("D-pad down", [DOWN], [0, 0], lambda box, first: box[1] >= 160),
    ("the stick down", [], [0, 0.9], lambda box, first: box[1] >= 160),
    ("the stick barely off centre", [], [-0.2, 0.2], None),
]


# The D-pad and the left stick move and hurry the piece; a stick inside the dead zone does nothing.
def case_pad_moves(b, base, replay, work):
    for what, buttons, axes, reached in PAD_HOLDS:
        start_pad_game(b, base, 2)
        first = piece_box(b)
        pad(b, 0, buttons, axes)
        if reached:
            wait_for("the piece moved by %s" % what, lambda: reached(piece_box(b), first), 3)
        else:
            expect_still(b, "with %s" % what)
            expect_unhurried(b, "with %s" % what)
        pad(b, 0)


# Whether the falling piece stands taller than it is wide.
def standing(b):
    box = piece_box(b)
    return box[3] - box[1] > box[2] - box[0]


# Waits until the falling piece, an I, has turned from how it stood.
def wait_turn(b, what):
    was = standing(b)
    wait_for("the I turned %s" % what, lambda: standing(b) != was, 2)


# Fails if the I turns within half a second.
def expect_unturned(b, what):
    was = standing(b)
    time.sleep(0.5)
    if standing(b) != was:
        raise Failure("%s, the I turned" % what)


# A, the other face buttons and D-pad up turn the lying I. A held together with the Up key turns it
# on while either stays held, whichever comes first and goes first; with both let go, it turns no more.
def case_pad_turns(b, base, replay, work):
    start_pad_game(b, base, 3)
    for button in (A, B, X, Y, UP):
        pad(b, 0, [button])
        wait_turn(b, "by button %d" % button)
        pad(b, 0)
    expect_unturned(b, "with nothing held")
    for first, second in (("pad", "key"), ("key", "pad")):
        press = {"pad": lambda: pad(b, 0, [A]), "key": lambda: b.key_down("Up")}
        release = {"pad": lambda: pad(b, 0), "key": lambda: b.key_up("Up")}
        press[first]()
        press[second]()
        release[first]()
        wait_turn(b, "with A or Up held while the %s let go" % first)
        wait_turn(b, "again with A or Up held while the %s let go" % first)
        release[second]()
        expect_unturned(b, "with A and Up let go")


# Back ends the game, and Start or A, pressed after it, plays again.
def case_pad_back_and_start(b, base, replay, work):
    for again in (START, A):
        start_pad_game(b, base, 2)
        pad(b, 0, [BACK])
        wait_end(b, 5)
        pad(b, 0)
        # Not waiting for the frames: the page reloads under them, which WebKitGTK reports as an error.
        b.execute("testPads.set(0, [arguments[0]], []);", again)
        wait_for("a new game by button %d" % again, lambda: status(b) is None and piece_box(b), 10)
        wait_for("the new game's piece falling", lambda: piece_box(b)[1] > 16, 5)


# A pad plugged in during play moves the piece beside another pad; each counts. The last pad, unplugged
# with D-pad left held, lets go of it: the piece stops.
def case_pad_plugged(b, base, replay, work):
    start_pad_game(b, base, 2)
    time.sleep(0.5)
    b.execute("testPads.plug(1);")
    pad(b, 1, [LEFT])
    wait_for("the piece at the left wall by the pad plugged in", lambda: piece_box(b)[0] == 16, 3)
    pad(b, 1)
    pad(b, 0, [RIGHT])
    wait_for("the piece at the right wall by the first pad", lambda: piece_box(b)[2] == W - 18, 3)
    pad(b, 0)
    b.execute("testPads.unplug(0);")
    x = piece_box(b)[0]
    pad(b, 1, [LEFT])
    wait_for("the piece moving left", lambda: piece_box(b)[0] < x, 3)
    b.execute("testPads.unplug(1);")
    expect_still(b, "after the pad holding D-pad left was unplugged")


# While the page is hidden the pads send the game no key; shown again, D-pad left, held all along,
# carries the piece to the wall.
def case_pad_hidden(b, base, replay, work):
    start_pad_game(b, base, 2)
    b.execute('window.heard = []; window.addEventListener("keydown", function (e) { window.heard.push(e.code); }, true);')
    b.execute(SET_HIDDEN, True)
    pad(b, 0, [LEFT])
    time.sleep(0.3)
    heard = b.execute("return window.heard;")
    if heard:
        raise Failure("while the page was hidden the game heard %s" % heard)
    b.execute(SET_HIDDEN, False)
    wait_for("the piece at the left wall once the page shows", lambda: piece_box(b)[0] == 16, 3)


# Fails unless the page, two frames on, leaves the pads unread for half a second.
def expect_unread(b, what):
    b.execute("return testPads.settle();")
    before = b.execute("return testPads.reads;")
    time.sleep(0.5)
    reads = b.execute("return testPads.reads;") - before
    if reads:
        raise Failure("%s, the page read the pads %d times in half a second" % (what, reads))


# A pad outside the standard mapping is neither played nor read: the page reads the pads only while
# one that it plays is connected.
def case_pad_unmapped(b, base, replay, work):
    start_pad_game(b, base, 2, plugged=())
    b.execute('testPads.plug(1, "");')
    pad(b, 1, [LEFT])
    expect_still(b, "with D-pad left held on a pad outside the standard mapping")
    expect_unread(b, "with only a pad outside the standard mapping plugged in")
    b.execute("testPads.plug(0);")
    pad(b, 0, [RIGHT])
    wait_for("the piece at the right wall by the pad in the standard mapping", lambda: piece_box(b)[2] == W - 18, 3)
    pad(b, 0)
    b.execute("testPads.unplug(0);")
    expect_unread(b, "once the pad in the standard mapping was unplugged")


# Waits until the page has stopped listening for pads, after the player's WHAT with none connected;
# then a pad plugged in is neither heard nor read, and the piece stays.
def expect_deaf(b, what):
    wait_for("the page no longer listening for pads after %s" % what, lambda: b.execute("return testPads.listeners() === 0;"), 3)
    b.execute("testPads.plug(0);")
    pad(b, 0, [LEFT])
    expect_still(b, "with D-pad left held on a pad plugged in after %s" % what)
    expect_unread(b, "with a pad plugged in after %s" % what)


# A player of the keyboard with no pad connected stops the page listening for pads, which keeps the
# browser looking for them; Play again listens anew, and a pad plugged in then plays. With a pad
# connected, the keys leave the page listening: a second pad plugged in after a key plays too.
def case_pad_keyboard(b, base, replay, work):
    start_pad_game(b, base, 2, plugged=())
    if not b.execute("return testPads.listeners() > 0;"):
        raise Failure("the page does not listen for pads at the start")
    hold(b, "Up", 0.1)
    expect_deaf(b, "a key")
    pad(b, 0)
    hold(b, "Escape", 0.2)
    wait_end(b, 5)
    b.execute('document.getElementById("again").click();')
    wait_for("a new game", lambda: status(b) is None and piece_box(b), 10)
    b.execute("testPads.plug(0);")
    pad(b, 0, [LEFT])
    wait_for("the piece at the left wall by a pad in the new game", lambda: piece_box(b)[0] == 16, 3)
    pad(b, 0)
    hold(b, "Up", 0.1)
    b.execute("testPads.plug(1);")
    pad(b, 1, [RIGHT])
    wait_for("the piece at the right wall by a second pad plugged in after a key", lambda: piece_box(b)[2] == W - 18, 3)


# A pad plugged in during a game of the keyboard, unheard, is taken up once the game ends: Start or A
# on it plays again.
def case_pad_after_keys(b, base, replay, work):
    for again in (START, A):
        start_pad_game(b, base, 2, plugged=())
        hold(b, "Up", 0.1)
        expect_deaf(b, "a key")
        pad(b, 0)
        hold(b, "Escape", 0.2)
        wait_end(b, 5)
        # Not waiting for the frames: the page reloads under them, which WebKitGTK reports as an error.
        b.execute("testPads.set(0, [arguments[0]], []);", again)
        wait_for("a new game by button %d of the pad plugged in during the last" % again,
                 lambda: status(b) is None and piece_box(b), 10)


# A finger on a touch button, with no pad connected, stops the page listening for pads as a key does.
def case_pad_finger(b, base, replay, work):
    b.touch_emulation(True)
    try:
        start_pad_game(b, base, 2, plugged=())
        b.touch("Up", True)
        b.touch("Up", False)
        expect_deaf(b, "a finger")
    finally:
        b.touch_emulation(False)


# The sum of the layout shifts that the page has had, as the browser measures them.
LAYOUT_SHIFT = """return new Promise(function (done) {
  new PerformanceObserver(function (list) {
    done(list.getEntries().reduce(function (sum, e) { return sum + e.value; }, 0));
  }).observe({ type: "layout-shift", buffered: true });
  setTimeout(function () { done(0); }, 500);
});"""


# Where the well and the listed keys are, as [left, top] in CSS pixels.
PLACES = """return ["canvas", "keys"].map(function (id) {
  var r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top]; });"""


# Nothing on the page moves once shown, from the load to the game in play, as the browser's layout
# shifts tell, nor when the game ends, on every screen.
def case_no_layout_shift(b, base, replay, work):
    faults = []
    try:
        for width, height, ratio, touch in SCREENS:
            b.emulate(width, height, ratio, touch)
            b.get(base + "/index.html")
            wait_for("the first frame", lambda: piece_box(b))
            time.sleep(0.5)
            shift = b.execute(LAYOUT_SHIFT)
            if shift:
                faults.append("%dx%d at %g: a layout shift of %g" % (width, height, ratio, shift))
            places = b.execute(PLACES)
            hold(b, "Escape", 0.2)
            wait_end(b, 5)
            if b.execute(PLACES) != places:
                faults.append("%dx%d at %g: the well and the keys at %s in play, at %s after the game"
                              % (width, height, ratio, places, b.execute(PLACES)))
    finally:
        b.end_emulation()
    if faults:
        raise Failure("; ".join(faults))


def make_site(site, folder, stamp, head=""):
    """A build of SITE by make-site in the subfolder game of FOLDER/host, which it returns; its files
    dated STAMP, as a deploy then would date them, and its index.html the test page with HEAD added."""
    stage = os.path.join(folder, "stage")
    shutil.copytree(site, stage)
    shutil.copy(os.path.join(PLATFORM, "sw.js"), stage)
    with open(os.path.join(stage, "index.html"), "w") as f:
        f.write(page(site).replace("<head>", "<head>\n" + head, 1))
    files = [f for f in sorted(os.listdir(site)) if not f.endswith(".zip")]
    host = os.path.join(folder, "host")
    game = os.path.join(host, "game")
    subprocess.run([os.path.join(PLATFORM, "make-site"), stage, game, "web.zip"] + files,
                   check=True, timeout=60, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    for f in os.listdir(game):
        os.utime(os.path.join(game, f), (stamp, stamp))
    return host


# A page of the host outside the game's folder, which asks about the game's service worker without
# being one of its pages.
PROBE = {"/probe.html": lambda: "<!doctype html><title>probe</title>"}


# Whether the service worker is active, and whether a newer one waits (asking the browser again for
# a new build after 5 s with none installing, by performance.now: the test page stops Date.now);
# each asked of the page and answered at the next call.
SW_ACTIVE = "navigator.serviceWorker.ready.then(function () { window.swActive = true; }); return window.swActive === true;"
SW_WAITING = """navigator.serviceWorker.getRegistration().then(function (r) { window.swWaiting = !!(r && r.waiting);
  window.swAsked = window.swAsked || performance.now();
  if (r && !r.waiting && !r.installing && performance.now() - window.swAsked >= 5000) { window.swAsked = performance.now(); r.update(); } });
return window.swWaiting === true;"""
# The registration's workers' states and the caches of builds, for a failure's message.
SW_STATE = """return navigator.serviceWorker.getRegistration().then(function (r) {
  function state(w) { return w ? w.state : "none"; }
  return caches.keys().then(function (names) {
    return "installing " + state(r && r.installing) + ", waiting " + state(r && r.waiting) + ", active " +
      state(r && r.active) + "; caches: " + names.join(", ");
  });
});"""
SW_SETTLED = """navigator.serviceWorker.getRegistration("/game/").then(function (r) { window.swSettled = !!(r && r.active && !r.waiting && !r.installing); });
return window.swSettled === true;"""


@contextlib.contextmanager
def serving(host, port=0):
    """HOST's folder served, with PROBE, on PORT or a free port; yields the server's address."""
    server = serve.start(host, port, PROBE)
    try:
        yield "http://127.0.0.1:%d" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


# The game served from a subfolder. A new build served after a visit is found at the next visit,
# which still plays the old one; once that page is closed and the new build has taken over, the
# visit after it runs the new build. That game is ended first: while a game plays, Chromium takes
# some 45 s here to install the new build, against 3 s without one. Then, with the server stopped, a reload plays a new game, its
# first frame pixel for pixel, and so does the folder's own address.
def case_offline(b, base, replay, work):
    b.get(base + "/LICENCE.txt")
    if not b.execute('return "serviceWorker" in navigator;'):
        raise Skip("no service workers in this browser's automation mode")
    folder = tempfile.mkdtemp(dir=work)
    # The server answers "not modified" by the files' dates in whole seconds, as static servers do:
    # the two builds are dated a minute apart, as two deploys would be, not within one second.
    now = time.time()
    with serving(make_site(case_offline.site, os.path.join(folder, "old"), now - 120)) as host:
        b.get(host + "/game/index.html?clock=2")
        wait_for("the first frame", lambda: piece_box(b))
        wait_for("the service worker active", lambda: b.execute(SW_ACTIVE))
    new = make_site(case_offline.site, os.path.join(folder, "new"), now - 60, '<meta name="build" content="new">')
    url = host + "/game/index.html?clock=2"
    with serving(new, int(host.rsplit(":", 1)[1])):
        b.get(url)
        wait_for("the old build's first frame", lambda: piece_box(b))
        hold(b, "Escape", 0.2)
        wait_end(b, 5)
        try:
            wait_for("the new build's service worker waiting", lambda: b.execute(SW_WAITING), 60)
        except Failure as e:
            raise Failure("%s: %s" % (e, b.execute(SW_STATE)))
        b.fresh_tab()
        b.get(host + "/probe.html")
        wait_for("the new build's service worker taking over", lambda: b.execute(SW_SETTLED))
        b.get(url)
        if not b.execute('return document.querySelector("meta[name=build]") !== null;'):
            raise Failure("the next visit ran the old build")
        wait_for("the new build's first frame", lambda: piece_box(b))
    b.get(url)
    check_first_frame(b, replay, work)
    b.get(host + "/game/?clock=2")
    wait_for("the first frame at the folder's own address, where the installed app starts", lambda: piece_box(b))


# pad_finger comes before two_fingers: Chromium's touches sent after that case's reached no page here.
CASES = [case_first_frame, case_walls, case_drop_locks, case_rows_removed, case_game_over,
         case_escape_and_again, case_no_scroll, case_blur_releases, case_in_a_frame, case_no_webassembly,
         case_hidden_holds, case_wake_lock, case_layout, case_offline, case_touch, case_pad_finger, case_screens,
         case_two_fingers, case_installable]
CASES += [case_pad_moves, case_pad_turns, case_pad_back_and_start, case_pad_plugged, case_pad_hidden, case_pad_unmapped,
          case_pad_keyboard, case_pad_after_keys, case_no_layout_shift]
# Cases that need Chromium's DevTools protocol: its touch and device emulation, its installability check.
CHROMIUM_ONLY = (case_touch, case_screens, case_two_fingers, case_installable)
CHROMIUM_ONLY += (case_pad_finger, case_no_layout_shift)


# Whether the browser still answers.
def alive(b):
    try:
        b.execute("return 1")
        return True
    except Exception:  # a crashed browser answers with any of several errors
        return False


# Runs one case; True when it passed. A failure is reported, with a screenshot kept on request.
def run_case(engine, case, b, base, replay, work):
    try:
        if case in CHROMIUM_ONLY and engine != "chromium":
            raise Skip("it needs Chromium's DevTools protocol")
        case(b, base, replay, work)
        print("ok: %s %s" % (engine, case.__name__[5:]), flush=True)
        return True
    except Skip as e:
        print("skip: %s %s: %s" % (engine, case.__name__[5:], e), flush=True)
        return True
    except Exception as e:  # every case runs; each failure is reported
        print("FAIL: %s %s: %s" % (engine, case.__name__[5:], repr(e)), flush=True)
        keep = os.environ.get("E2E_KEEP")
        if keep and alive(b):
            with open(os.path.join(keep, "%s-%s.png" % (engine, case.__name__)), "wb") as f:
                f.write(b.screenshot())
        return False


# Runs every case, in one browser session while the browser lives; the number of failed cases.
# A browser that dies under a case (WebKitGTK's web process has crashed here in some runs) is started
# anew and that case tried once more, so that one crash fails one case at most.
def run(engine, site, replay, *names):
    unknown = set(names) - {case.__name__[5:] for case in CASES}
    if unknown:
        raise SystemExit("web_test.py: no such case: %s" % " ".join(sorted(unknown)))
    server = serve.start(site, pages={"/test.html": lambda: page(site), "/frame.html": lambda: FRAME_PAGE,
                                       "/pads.html": lambda: pad_page(site)})
    base = "http://127.0.0.1:%d" % server.server_address[1]
    pending = [case for case in CASES if not names or case.__name__[5:] in names]
    case_offline.site = site
    failed = 0
    retried = None
    with tempfile.TemporaryDirectory() as work:
        while pending:
            with browsers.open_browser(engine) as b:
                while pending:
                    case = pending.pop(0)
                    if run_case(engine, case, b, base, replay, work):
                        continue
                    if not alive(b) and retried is not case:
                        print("the browser died under %s: it starts again for one more try" % case.__name__[5:],
                              flush=True)
                        retried = case
                        pending.insert(0, case)
                        break
                    failed += 1
    server.shutdown()
    return failed


if __name__ == "__main__":
    sys.exit(1 if run(*sys.argv[1:]) else 0)
