#!/usr/bin/env python3
"""A loopback HTTP server for the transfer tests that counts the requests of
every path. Paths (first segment):
  /type/<content type, %-quoted>  200 with that content type, body "answer"
  /empty                          200 without a body
  /status/<code>                  that status with a short body
  /auth/<name>                    401 asking for Basic credentials, always
  /reset/<name>                   reads the request, then resets the connection
  /big/<bytes>                    200 with a body of that many bytes
  /echo                           200 echoing the request's content type and body
  /count/<path>                   200 with the number of requests seen for <path>
  /seen/<path>                    200 with the Authorization header of the last
                                  request for <path>
  /accept/<path>                  200 with the Accept headers of the last request
                                  for <path>, joined by "|"
  /stream/<status>/<bytes>        that status without a length, then up to
                                  <bytes> body bytes until the client goes
  /sent/<path>                    200 with the body bytes the last /stream
                                  request for <path> got out (waits for its end)
Prints "ACCEPT 127.0.0.1:<port>" once listening."""
import socket
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from io import BytesIO
from urllib.parse import unquote

counts = {}
authorizations = {}
accepts = {}
sent = {}
streams_done = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/plain", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path
        parts = path.strip("/").split("/", 1)
        kind, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if kind not in ("count", "seen", "accept", "sent"):
            with lock:
                counts[path] = counts.get(path, 0) + 1
                authorizations[path] = self.headers.get("Authorization", "")
                accepts[path] = "|".join(self.headers.get_all("Accept") or [])
                if kind == "stream":
                    streams_done[path] = threading.Event()
        if kind == "type":
            self.send(200, b"answer", unquote(rest))
        elif kind == "empty":
            self.send(200, b"")
        elif kind == "status":
            self.send(int(rest), b"status body " + rest.encode())
        elif kind == "auth":
            self.send(401, b"who are you", extra={"WWW-Authenticate": 'Basic realm="services"'})
        elif kind == "reset":
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.request.close()
            self.wfile = BytesIO()
            self.close_connection = True
        elif kind == "big":
            self.send(200, b"x" * int(rest))
        elif kind == "stream":
            status, total = rest.split("/")
            self.stream(path, int(status), int(total))
        elif kind == "sent":
            with lock:
                done = streams_done.get("/" + rest)
            if done is not None:
                done.wait(30)
            with lock:
                value = sent.get("/" + rest, -1)
            self.send(200, str(value).encode())
        elif kind == "accept":
            with lock:
                value = accepts.get("/" + rest, "")
            self.send(200, value.encode())
        elif kind == "echo":
            self.send(200, self.headers.get("Content-Type", "").encode() + b"|" + body)
        elif kind in ("count", "seen"):
            with lock:
                table = counts if kind == "count" else authorizations
                value = table.get("/" + rest, 0 if kind == "count" else "")
            self.send(200, str(value).encode())
        else:
            self.send(404, b"unknown")


    def stream(self, path, status, total):
        count = 0
        chunk = b"x" * 65536
        try:
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            self.wfile.flush()
            while count < total:
                piece = chunk[: min(len(chunk), total - count)]
                self.wfile.write(piece)
                count += len(piece)
        except OSError:
            pass
        finally:
            self.close_connection = True
            with lock:
                sent[path] = count
                streams_done[path].set()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
