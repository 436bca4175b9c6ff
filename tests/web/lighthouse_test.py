#!/usr/bin/python3
"""Lighthouse's desktop audit of the web build, served on 127.0.0.1, in Debian's headless Chromium, which
resolves no other host: the page must not shift its layout at all and must have a meta description.
Prints the categories' scores.
Usage: lighthouse_test.py SITE LIGHTHOUSE, LIGHTHOUSE the folder where npm ci installed Lighthouse."""
import json
import os
import subprocess
import sys
import tempfile

import web_test  # first: it finds the server's folder
import serve  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
FLAGS = ('--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking '
         '--disable-component-update --disable-sync --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"')
# Lighthouse's own limit on the page's load is 45 s; the whole run gets this long.
SECONDS = 240


def audit(site, lighthouse):
    """Lighthouse's report of the site's page, as a dict."""
    server = serve.start(site)
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    try:
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.json")
            command = ["node", os.path.join(lighthouse, "node_modules", "lighthouse", "cli", "index.js"), url,
                       "--preset=desktop", "--output=json", "--output-path=" + report, "--quiet",
                       "--chrome-flags=" + FLAGS]
            try:
                subprocess.run(command, check=True, timeout=SECONDS, env=dict(os.environ, CHROME_PATH=CHROMIUM))
            except subprocess.TimeoutExpired:
                raise web_test.Failure("Lighthouse's report: not within %d s" % SECONDS)
            with open(report) as f:
                return json.load(f)
    finally:
        server.shutdown()
        server.server_close()


def faults(report):
    """What the report finds wrong: a layout shift, no meta description, or an error of its own."""
    audits = report["audits"]
    found = []
    if report.get("runtimeError"):
        found.append("Lighthouse's error: %s" % report["runtimeError"])
    shift = audits["cumulative-layout-shift"].get("numericValue")
    if shift != 0:
        found.append("cumulative layout shift %s, not 0" % shift)
    if audits["meta-description"]["score"] != 1:
        found.append("the meta description audit failed: %s" % audits["meta-description"].get("explanation", ""))
    return found


def main(site, lighthouse):
    report = audit(site, lighthouse)
    scores = ", ".join("%s %s" % (c["title"], "n/a" if c["score"] is None else round(c["score"] * 100))
                       for c in report["categories"].values())
    print("Lighthouse %s, desktop: %s; cumulative layout shift %s" % (
        report["lighthouseVersion"], scores, report["audits"]["cumulative-layout-shift"].get("numericValue")))
    found = faults(report)
    for fault in found:
        print("FAIL: lighthouse %s" % fault)
    if found:
        return 1
    print("ok: lighthouse")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
