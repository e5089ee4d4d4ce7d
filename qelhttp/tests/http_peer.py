#!/usr/bin/env python3
"""Loopback HTTP(S) peer for the HTTP client tests; prints
"ACCEPT 127.0.0.1:<port>" once it listens.

Arguments: [--tls <certificate.pem> <key.pem>]. Paths:
  /status/<n>    status n, body "body <n>" (none for 204 and 304), a Location
                 to /status/200 for 3xx
  /slow/<s>      waits s seconds, then 200
  /type/<t>      200 with Content-Type: plain, charset (text/plain;
                 charset=utf-8) or none (no Content-Type at all)
  /fields        200 with header names in lower and mixed case
  /echo          200, the request's header lines and body as the body
A request in absolute form ("GET http://host/path") is answered as a proxy:
200 with "via proxy <url>".
"""
import http.server
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if "://" in self.path:
            return self.reply(200, b"via proxy " + self.path.encode(), [("Content-Type", "text/plain")])
        parts = self.path.strip("/").split("/")
        if parts[0] == "status":
            status = int(parts[1])
            headers = [("Content-Type", "text/plain")]
            if 300 <= status < 400:
                headers.append(("Location", "/status/200"))
            return self.reply(status, b"body %d" % status, headers)
        if parts[0] == "slow":
            time.sleep(float(parts[1]))
            return self.reply(200, b"late", [("Content-Type", "text/plain")])
        if parts[0] == "type":
            types = {"plain": "text/plain", "charset": "text/plain; charset=utf-8"}
            headers = [("Content-Type", types[parts[1]])] if parts[1] in types else []
            return self.reply(200, b"typed", headers)
        if parts[0] == "fields":
            return self.reply(200, b"fields", [
                ("content-type", "application/zip"),
                ("X-content-TRANSFER-encoding", "base64"),
                ("CONTENT-disposition", 'attachment; filename="a.zip"; size=10')])
        if parts[0] == "echo":
            text = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode() + b"\n" + body
            return self.reply(200, text, [("Content-Type", "text/plain")])
        return self.reply(404, b"not found", [("Content-Type", "text/plain")])

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
