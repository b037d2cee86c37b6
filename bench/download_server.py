#!/usr/bin/env python3
"""Serves files of a given size on loopback for the download benchmark.

    download_server.py PORT

GET /SIZE/NAME answers SIZE bytes of a fixed pattern as application/octet-stream. Each request
prints "request SIZE UNIXTIME" on standard output as it arrives.
"""
import http.server
import sys
import time

BLOCK = bytes((i * 7 + i // 251) & 0xFF for i in range(1 << 16))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        try:
            size = int(parts[0])
        except (ValueError, IndexError):
            self.send_error(404)
            return
        print(f"request {size} {time.time():.6f}", flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        left = size
        while left > 0:
            chunk = BLOCK[: min(left, len(BLOCK))]
            self.wfile.write(chunk)
            left -= len(chunk)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
