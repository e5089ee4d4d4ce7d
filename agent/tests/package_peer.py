#!/usr/bin/env python3
"""Loopback HTTP peer for the agent's downloads; prints
"ACCEPT 127.0.0.1:<port>" once it listens, and serves the folder it runs in.

Paths:
  /status/<n>      status n with a small body (none for 204)
  /announce/<n>    200 with Content-Length n and no body sent
  /stream/<n>      200 without Content-Length: n bytes, then the connection closes
  /stall           200 announcing 10 bytes, 1 sent, then silence for 30 s
  /<file>          the file's bytes (404 when missing)
Every request line is appended to requests.log in the folder.
"""
import http.server
import os
import socketserver
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, status, length=None):
        self.send_response_only(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
        self.end_headers()

    def do_GET(self):
        with open("requests.log", "a") as log:
            log.write(self.path + "\n")
        parts = self.path.strip("/").split("/")
        try:
            if parts[0] == "status":
                status = int(parts[1])
                body = b"" if status == 204 else b"body"
                self.head(status, None if status == 204 else len(body))
                self.wfile.write(body)
            elif parts[0] == "announce":
                self.head(200, int(parts[1]))
            elif parts[0] == "stream":
                self.head(200)
                left = int(parts[1])
                block = b"x" * 65536
                while left > 0:
                    self.wfile.write(block[:left])
                    left -= len(block)
                self.close_connection = True
            elif parts[0] == "stall":
                self.head(200, 10)
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(30)
            else:
                name = os.path.basename(self.path)
                if not os.path.isfile(name):
                    self.head(404, 0)
                    return
                with open(name, "rb") as f:
                    data = f.read()
                self.head(200, len(data))
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
