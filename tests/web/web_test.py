#!/usr/bin/python3
"""End-to-end tests of the web build in a real browser: WebDriver key events, the canvas's pixels,
and a screenshot for the first frame, compared with the replay tool's picture.
Usage: web_test.py ENGINE SITE REPLAY, ENGINE one of chromium, firefox, webkit; firefox and webkit
need an X display. E2E_KEEP, when set, names a folder that receives the screenshot of a failed case."""
import io
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web"))
import serve  # noqa: E402
import browsers  # noqa: E402

WHITE, BLUE, RED, BLACK = (255, 255, 255), (0, 0, 170), (255, 0, 0), (0, 0, 0)
W, H = 192, 352
CLOCK_HOOK = """<script>
"use strict";
// Test page only: the clock that chooses the pieces reads window.testClock seconds, the page may
// scroll, so that a scroll would show, a browser without WebAssembly is played on ?nowasm, and the
// frames' times are kept: the first one, and each change of the top row of white in column 88,
// read from the frame before it reaches the canvas.
(function () {
  var query = new URLSearchParams(location.search), clock = Number(query.get("clock") || "0");
  if (query.has("nowasm")) delete window.WebAssembly;
  var put = CanvasRenderingContext2D.prototype.putImageData, row = -1;
  window.testClock = clock;
  window.rowChanges = [];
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
# own pixels, read back.
PIECE_BOX = """
var c = (window.frames.length ? window.frames[0].document : document).getElementById("canvas"), d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
var box = null;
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


# The game's exit status as the page shows it, or None while it runs.
def status(b):
    return b.execute('return document.body.getAttribute("data-status");')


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


# A screenshot may show the page a moment later than its scripts see it, so the piece's row is read
# from the screenshot itself.
def case_first_frame(b, base, replay, work):
    start_game(b, base, 2)
    picture, row = wait_for("the piece in a screenshot", lambda: shown_piece(b))
    bmp = os.path.join(work, "replay.bmp")
    script = "clock 2\npiece 5 %d 0 0\nframe %s\n" % (row, bmp)
    subprocess.run([replay], input=script.encode(), check=True, timeout=30)
    expected = Image.open(bmp).convert("RGB")
    differing = sum(1 for a, e in zip(picture.getdata(), expected.getdata()) if a != e)
    if differing:
        raise Failure("%d pixels differ from the replay tool's frame" % differing)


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


# Touch buttons only on a touch screen, where they hold their keys.
def case_touch(b, base, replay, work):
    start_game(b, base, 2)
    if b.execute('return getComputedStyle(document.getElementById("touch")).display;') != "none":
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
        b.touch("Right", False)
    finally:
        b.touch_emulation(False)


CASES = [case_first_frame, case_walls, case_drop_locks, case_rows_removed, case_game_over,
         case_escape_and_again, case_no_scroll, case_blur_releases, case_in_a_frame, case_no_webassembly,
         case_hidden_holds]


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
        case(b, base, replay, work)
        print("ok: %s %s" % (engine, case.__name__[5:]), flush=True)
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
def run(engine, site, replay):
    server = serve.start(site, pages={"/test.html": lambda: page(site), "/frame.html": lambda: FRAME_PAGE})
    base = "http://127.0.0.1:%d" % server.server_address[1]
    pending = CASES + ([case_touch] if engine == "chromium" else [])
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
    sys.exit(1 if run(*sys.argv[1:4]) else 0)
