#!/usr/bin/env python3
"""A loopback stand-in of the authority's certificate scripts. Every POST to
/<name> is answered with the file <name>.xml of the current folder as
"text/xml" (404 when there is none) and its body kept as <name>.request.<n>
(n counting from 1). Prints "ACCEPT 127.0.0.1:<port>" once listening."""
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
counts = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        name = os.path.basename(self.path.strip("/")) or "index"
        with lock:
            counts[name] = counts.get(name, 0) + 1
            with open("%s.request.%d" % (name, counts[name]), "wb") as out:
                out.write(body)
        try:
            with open(name + ".xml", "rb") as answer:
                data = answer.read()
            status = 200
        except OSError:
            data, status = b"not here", 404
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
