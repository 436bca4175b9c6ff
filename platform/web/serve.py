#!/usr/bin/python3
"""A static server of the web folder on 127.0.0.1, as any static host would serve it: plain files,
no special headers, no listing. Bounded in time; it stops cleanly on Ctrl+C, SIGTERM or at its deadline.
Usage: serve.py FOLDER [PORT [SECONDS]]."""
import functools
import http.server
import signal
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    """Plain files only; what a test page adds, it adds through PAGES."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".webmanifest": "application/manifest+json"}
    pages = {}

    def do_GET(self):
        page = self.pages.get(self.path.split("?")[0])
        if page is None:
            return super().do_GET()
        body = page().encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def list_directory(self, path):
        self.send_error(404)

    def log_message(self, *args):
        pass


def start(folder, port=0, pages=None):
    """Serves FOLDER in a thread; returns the server, whose address is server.server_address."""
    handler = type("PageHandler", (Handler,), {"pages": pages or {}})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=folder))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop(signum, frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, stop)
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 3600
    server = start(folder, port)
    print("blockwell: open http://127.0.0.1:%d/ (Ctrl+C stops the server)" % server.server_address[1], flush=True)
    try:
        threading.Event().wait(seconds)
        print("blockwell: the server stopped after %d s" % seconds)
    except KeyboardInterrupt:
        pass
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
