"""Serves the web build's folder over HTTP, on 127.0.0.1 and a free port unless told
otherwise, and prints the page's address as the first line of its output.

    python3 tools/web/serve.py [--dir build-web] [--host 127.0.0.1] [--port 0]

--host 0.0.0.0 (or the machine's address) lets a phone on the same network play; only do that
on a network you trust: the server shows every file under --dir to whoever asks.
"""
import argparse
import functools
import http.server
import os
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        # A rebuilt game is what the next load gets; the service worker keeps the offline copy.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if os.environ.get("STEELCITY_SERVE_LOG"):
            super().log_message(fmt, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that closes a connection mid-file (a reload, a test's end) is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", default="build-web")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.dir, "index.html")):
        sys.exit(f"serve: {a.dir}/index.html is missing; build it with bash tools/web/build.sh")
    handler = functools.partial(Handler, directory=a.dir)
    family = socket.AF_INET6 if ":" in a.host else socket.AF_INET
    Server.address_family = family
    with Server((a.host, a.port), handler) as httpd:
        host, port = httpd.server_address[:2]
        shown = f"[{host}]" if family == socket.AF_INET6 else host
        print(f"http://{shown}:{port}/index.html", flush=True)
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
