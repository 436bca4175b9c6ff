#!/usr/bin/python3
"""The web build's speed and weight in headless Chromium: ticks a second against the library's
70 Hz, the page's gzip-compressed weight, and the time from navigation to the first frame.
Usage: bench_web.py SITE."""
import gzip
import os
import sys
import time

import web_test  # first: it finds the server's folder
import browsers  # noqa: E402
import serve  # noqa: E402

PAGE_FILES = ("index.html", "blockwell.js", "blockwell.wasm")
FALL_TICKS = 32
# The O falls 19 rows of 32 ticks in less than 9 s.
FALL_SECONDS = 9
# Row changes of the falling O until it rests on the floor.
LANDED = """var c = window.rowChanges, i = c.findIndex(function (e) { return e[1] >= 304; });
return i < 0 ? null : c.slice(0, i + 1);"""


def weight(site):
    return sum(len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9)) for f in PAGE_FILES)


def main(site):
    server = serve.start(site, pages={"/test.html": lambda: web_test.page(site)})
    base = "http://127.0.0.1:%d" % server.server_address[1]
    with browsers.open_browser("chromium") as b:
        # The browser's own start-up is not the page's: a plain file of the site comes first.
        b.get(base + "/LICENCE.txt")
        web_test.start_game(b, base, 2)
        first = b.execute("return window.firstFrame;")
        time.sleep(FALL_SECONDS)  # untouched by WebDriver's calls while it falls
        times = web_test.wait_for("the piece on the floor", lambda: b.execute(LANDED), 30)
    server.shutdown()
    # From the first row change to the last: whole numbers of gravity periods.
    (t0, r0), (t1, r1) = times[1], times[-1]
    ticks = (r1 - r0) // 16 * FALL_TICKS
    rate = ticks / ((t1 - t0) / 1000)
    print("ticks per second: %.2f, ratio to 70 Hz: %.3f (%d ticks in %.2f s)" % (rate, rate / 70, ticks, (t1 - t0) / 1000))
    print("page weight, gzip -9: %.1f KB (%s)" % (weight(site) / 1024, ", ".join(PAGE_FILES)))
    print("navigation to first frame: %.0f ms" % first)


if __name__ == "__main__":
    main(sys.argv[1])
