#!/usr/bin/python3
"""The web build's cost and pace in headless Chromium, in one run: the CPU time of the browser's
processes per second of play beside an empty page's, before any key (the page listening for pads),
in a keyboard game and in a pad game, the pictures put on the canvas per second while a piece falls
and with Down held, ticks a second against the library's 70 Hz, the page's gzip-compressed weight,
and the time from navigation to the first frame.
Usage: bench_web.py SITE."""
import gzip
import os
import sys
import time

import web_test  # first: it finds the server's folder
import browsers  # noqa: E402
import serve  # noqa: E402

FALL_TICKS = 32
# The O falls 19 rows of 32 ticks in 8.7 s: a second to settle, then seven measured while it falls.
# The page with the test's pads, the same: before any key or pad, then with a pad plugged in.
SETTLE_SECONDS = 1
FALL_SECONDS = 7
# Down held: the O pieces pile up for longer than this before the game ends.
DOWN_SECONDS = 3
# A browser just started is busy for a few seconds; the empty page is measured once it is not.
START_SECONDS = 4
EMPTY_PAGE = "<!doctype html><title>empty</title>"
# Row changes of the falling O until it rests on the floor.
LANDED = """var c = window.rowChanges, i = c.findIndex(function (e) { return e[1] >= 304; });
return i < 0 ? null : c.slice(0, i + 1);"""
# Bench only: every picture put on a canvas is counted, in every page before its own scripts run.
COUNT_PUTS = """(function () {
  var put = CanvasRenderingContext2D.prototype.putImageData;
  window.puts = 0;
  CanvasRenderingContext2D.prototype.putImageData = function () { window.puts++; return put.apply(this, arguments); };
})();"""
PUTS = "return [window.puts || 0, performance.now()];"


def weight(site):
    """The gzip -9 weight of the files that the page loads: all but the zip and the licence texts."""
    names = sorted(f for f in os.listdir(site) if not f.endswith((".zip", ".txt")))
    return sum(len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9)) for f in names), names


def process_table():
    """Each process's parent and CPU time in clock ticks, its reaped children's included."""
    table = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:  # the process ended while the table was read
            continue
        table[int(pid)] = (int(fields[1]), sum(int(v) for v in fields[11:15]))
    return table


def browser_cpu(b):
    """The CPU seconds of the browser's processes so far: every descendant of its WebDriver program."""
    table = process_table()
    tree, found = set(), {b.driver.service.process.pid}
    while found:
        tree |= found
        found = {pid for pid, (parent, _) in table.items() if parent in found} - tree
    tree.discard(b.driver.service.process.pid)
    return sum(table[pid][1] for pid in tree) / os.sysconf("SC_CLK_TCK")


def measure(b, seconds):
    """The browser's share of a core and the pictures put per second over SECONDS untouched."""
    puts0, page0 = b.execute(PUTS)
    cpu0, wall0 = browser_cpu(b), time.monotonic()
    time.sleep(seconds)
    cpu1, wall1 = browser_cpu(b), time.monotonic()
    puts1, page1 = b.execute(PUTS)
    return (cpu1 - cpu0) / (wall1 - wall0), (puts1 - puts0) / ((page1 - page0) / 1000)


def play(site):
    """The figures of one run: the empty page's, the keyboard game's, Down's and the game's pace, and the
    page with the test's pads before any key or pad and with a pad."""
    server = serve.start(site, pages={"/test.html": lambda: web_test.page(site), "/empty.html": lambda: EMPTY_PAGE,
                                       "/pads.html": lambda: web_test.pad_page(site)})
    base = "http://127.0.0.1:%d" % server.server_address[1]
    with browsers.open_browser("chromium") as b:
        b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_PUTS})
        # The browser's own start-up is not the page's: a plain file of the site comes first.
        b.get(base + "/LICENCE.txt")
        b.get(base + "/empty.html")
        time.sleep(START_SECONDS)
        empty = measure(b, FALL_SECONDS)
        web_test.start_game(b, base, 2)
        first = b.execute("return window.firstFrame;")
        # Up turns the O in place: a key of the keyboard's player, which stops the page listening for pads.
        web_test.hold(b, "Up", 0.1)
        time.sleep(SETTLE_SECONDS)
        falling = measure(b, FALL_SECONDS)
        times = web_test.wait_for("the piece on the floor", lambda: b.execute(LANDED), 30)
        b.key_down("Down")
        down = measure(b, DOWN_SECONDS)
        if web_test.status(b) is not None:
            raise web_test.Failure("the game ended while Down was measured")
        b.key_up("Down")
        web_test.start_pad_game(b, base, 2, plugged=())
        time.sleep(SETTLE_SECONDS)
        listening = measure(b, FALL_SECONDS)
        b.execute("testPads.plug(0);")
        pad = measure(b, FALL_SECONDS)
    server.shutdown()
    return empty, (listening, falling, pad), down, times, first


def main(site):
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    empty, (listening, falling, pad), down, times, first = play(site)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    print("browser CPU, %% of a core: %.1f an empty page" % (empty[0] * 100))
    for what, (cpu, _) in (("before any key, listening for pads", listening),
                           ("a keyboard game (target <= 5 above the empty page)", falling), ("a pad game", pad)):
        print("browser CPU, %% of a core, %s: %.1f, %.1f above the empty page" % (what, cpu * 100, (cpu - empty[0]) * 100))
    print("browser CPU with Down held, %% of a core: %.1f" % (down[0] * 100))
    print("pictures put per second: %.1f falling, %.1f with Down held (target <= 70)" % (falling[1], down[1]))
    # From the first row change to the last: whole numbers of gravity periods.
    (t0, r0), (t1, r1) = times[1], times[-1]
    ticks = (r1 - r0) // 16 * FALL_TICKS
    rate = ticks / ((t1 - t0) / 1000)
    print("ticks per second: %.2f, ratio to 70 Hz: %.3f (%d ticks in %.2f s; target >= 0.98)"
          % (rate, rate / 70, ticks, (t1 - t0) / 1000))
    size, names = weight(site)
    print("page weight, gzip -9: %.1f KB (%s)" % (size / 1024, ", ".join(names)))
    print("navigation to first frame: %.0f ms" % first)


if __name__ == "__main__":
    main(sys.argv[1])
