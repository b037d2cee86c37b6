#!/usr/bin/env python3
"""A loopback web server for the page-loading check of scripts/bench.

prose_page_server.py PORT_FILE LOG_FILE

Any path ending in ".html" gets marked-up prose with links of the size named in the path
("/page-SIZE-TAG.html", SIZE in bytes), ending in an IMG tag whose source is "/end-TAG.gif";
any path ending in ".gif" gets a one-pixel GIF. Each request is logged as one line
"SECONDS PATH" (a monotonic clock) when its request line has arrived, before it is answered.
The port is written to PORT_FILE once the server listens.
"""
import http.server
import re
import socketserver
import sys
import threading
import time

# A 1x1 GIF: header, screen, a two-colour table, one image, trailer.
GIF = bytes.fromhex(
    "474946383961010001008000000000ffffff2c00000000010001000002024401003b")

PARAGRAPH = (
    "<p>The quick brown fox jumps over the lazy dog, <b>again</b> and <i>again</i>; "
    "the river ran on past the mill &amp; the old stone bridge, where "
    "<a href=\"chapter{n}.html\">the next part of the story</a> begins, and the miller's "
    "daughter kept the ledger of every sack that came down the valley road.\r\n")


def prose(size, tag):
    head = "<html><head><title>Prose</title></head><body>\r\n"
    tail = "<p><img src=\"end-{}.gif\" width=1 height=1></body></html>\r\n".format(tag)
    parts = [head]
    length = len(head) + len(tail)
    n = 0
    while length < size:
        piece = PARAGRAPH.format(n=n)
        parts.append(piece)
        length += len(piece)
        n += 1
    parts.append(tail)
    return "".join(parts).encode("ascii")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    pages = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        with self.lock:
            self.server.log.write("{:.6f} {}\n".format(time.monotonic(), self.path))
            self.server.log.flush()
        page = re.match(r"^/page-(\d+)-(\w+)\.html$", self.path)
        if page:
            key = (int(page.group(1)), page.group(2))
            with self.lock:
                if key not in self.pages:
                    self.pages[key] = prose(*key)
                body = self.pages[key]
            kind = "text/html"
        elif self.path.endswith(".gif"):
            body, kind = GIF, "image/gif"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    server.log = open(log_file, "a", encoding="ascii")
    with open(port_file, "w", encoding="ascii") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
