#!/usr/bin/env python3
"""Loopback HTTP peer of the content transfer tests; prints
"ACCEPT 127.0.0.1:<port>" once it listens. Argument: a folder where each
request is kept as request-<n>.head (the request line and header lines)
and request-<n>.body.

Paths:
  /base64        200, a base64 body declared so, filename and filename*
  /binary        200, 600 binary bytes, declared binary
  /cookie        200, the request's Cookie header (or "none") as the body
  /status/<n>    status n, body "body <n>", a Location for 3xx
  /empty         200 without a body
  /announced/<n> 200 announcing n bytes, then none
  /chunked/<n>   200 with n bytes in chunks of 1000
  /trickle       200 announcing 100 bytes, then one byte a second
  /upload        200 "stored <n>" for any POST
  /large/<n>     200, n binary bytes streamed (not kept)
  /discard       200 "read <n>", the POST body read and dropped (not kept)
  /headers/<n>/<size>  200 with n header lines "X-Filler-<i>: " and size
                 characters, body "ok"
"""
import base64
import http.server
import os
import socketserver
import sys
import threading
import time

PAYLOAD = bytes(range(256)) * 2 + bytes(88)
counter = [0]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def keep(self, body):
        with lock:
            n = counter[0]
            counter[0] += 1
        folder = sys.argv[1]
        head = self.requestline + "\r\n" + "".join("%s: %s\r\n" % kv for kv in self.headers.items())
        with open(os.path.join(folder, "request-%d.head" % n), "wb") as f:
            f.write(head.encode("latin-1"))
        with open(os.path.join(folder, "request-%d.body" % n), "wb") as f:
            f.write(body)
        return n

    def reply(self, status, body, headers=()):
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        if self.path.startswith("/large/"):
            left = int(self.path.split("/")[2])
            self.send_response_only(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(left))
            self.end_headers()
            block = PAYLOAD * 1024
            while left > 0:
                self.wfile.write(block[:left])
                left -= min(left, len(block))
            return
        if self.path == "/discard":
            left = int(self.headers.get("Content-Length") or 0)
            total = left
            while left > 0:
                left -= len(self.rfile.read(min(left, 1 << 20)))
            return self.reply(200, b"read %d" % total, [("Content-Type", "text/plain")])
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        n = self.keep(body)
        parts = self.path.strip("/").split("/")
        if parts[0] == "base64":
            return self.reply(200, base64.b64encode(PAYLOAD), [
                ("Content-Type", "application/pdf"),
                ("Content-Transfer-Encoding", "base64"),
                ("Content-Disposition", "attachment; filename=\"a b.pdf\"; filename*=UTF-8''a%20b.pdf")])
        if parts[0] == "binary":
            return self.reply(200, PAYLOAD, [
                ("Content-Type", "application/octet-stream"),
                ("Content-Transfer-Encoding", "binary"),
                ("Content-Disposition", "attachment; name=\"doc\"; filename=\"b.bin\"")])
        if parts[0] == "cookie":
            return self.reply(200, (self.headers.get("Cookie") or "none").encode(), [("Content-Type", "text/plain")])
        if parts[0] == "status":
            status = int(parts[1])
            headers = [("Content-Type", "text/plain")]
            if 300 <= status < 400:
                headers.append(("Location", "/binary"))
            return self.reply(status, b"body %d" % status, headers)
        if parts[0] == "empty":
            return self.reply(200, b"", [("Content-Type", "text/plain")])
        if parts[0] == "announced":
            self.send_response_only(200)
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            self.wfile.flush()
            time.sleep(2)
            return
        if parts[0] == "chunked":
            self.send_response_only(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            left = int(parts[1])
            while left > 0:
                size = min(1000, left)
                self.wfile.write(b"%x\r\n" % size + b"c" * size + b"\r\n")
                left -= size
            self.wfile.write(b"0\r\n\r\n")
            return
        if parts[0] == "trickle":
            self.send_response_only(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return
        if parts[0] == "headers":
            return self.reply(200, b"ok", [("X-Filler-%d" % i, "f" * int(parts[2])) for i in range(int(parts[1]))])
        if parts[0] == "upload":
            return self.reply(200, b"stored %d" % n, [("Content-Type", "text/plain")])
        return self.reply(404, b"not found", [("Content-Type", "text/plain")])

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
