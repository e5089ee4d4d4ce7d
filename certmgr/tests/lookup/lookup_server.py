#!/usr/bin/env python3
"""Stand-in of the authority's certificate-lookup service on 127.0.0.1 over
TLS, for the lookup tests; prints "ACCEPT 127.0.0.1:<port>" once it listens.

Arguments: <certificate.pem> <key.pem>. Serves the current folder; POST paths:
  /answer/<file>   200 with the file's bytes; the request body is kept as
                   <file>.request
  /status/<n>      status n
  /redirect        302 to /answer/ok.xml
  /silent          reads the request, then answers nothing for a minute
  /trickle         200, then one byte every 0.3 s for a minute
  /big             200 and 8 MiB without Content-Length
  /bigdeclared     200 announcing 8 MiB, then sending them
  /flood           200 and 50 MB without Content-Length, as fast as it goes
  /bydigest        200 and, with status "ok", the certificate <DIGEST>.pem of
                   each key digest of the request that has one
"""
import http.server
import os
import re
import socketserver
import ssl
import sys
import time

BIG = 8 << 20
FLOOD = 50 * 1000 * 1000


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = self.path.strip("/").split("/")
        if parts[0] == "answer" and len(parts) == 2 and "/" not in parts[1] and not parts[1].startswith("."):
            with open(parts[1] + ".request", "wb") as kept:
                kept.write(body)
            with open(parts[1], "rb") as answer:
                return self.reply(200, answer.read(), [("Content-Type", "text/xml")])
        if parts[0] == "bydigest":
            found = re.search(rb"<Digests[^>]*>([^<]*)</Digests>", body)
            certificates = b""
            for digest in (found.group(1).split() if found else []):
                name = digest.decode("ascii", "replace") + ".pem"
                if re.fullmatch(r"[0-9A-F]{40}\.pem", name) and os.path.exists(name):
                    with open(name, "rb") as pem:
                        certificates += b"<Certificate>" + pem.read() + b"</Certificate>"
            return self.reply(200, b'<Qel><Answer><Body status="ok"><OK>' + certificates +
                              b"</OK></Body></Answer></Qel>", [("Content-Type", "text/xml")])
        if parts[0] == "status":
            return self.reply(int(parts[1]), b"status body")
        if parts[0] == "redirect":
            return self.reply(302, b"", [("Location", "/answer/ok.xml")])
        if parts[0] == "silent":
            time.sleep(60)
            return
        if parts[0] == "trickle":
            self.send_response_only(200)
            self.end_headers()
            for _ in range(200):
                self.wfile.write(b"<")
                self.wfile.flush()
                time.sleep(0.3)
            return
        if parts[0] == "flood":
            self.send_response_only(200)
            self.end_headers()
            chunk = b"<" * 65536
            try:
                for _ in range(FLOOD // len(chunk)):
                    self.wfile.write(chunk)
            except OSError:
                # The client stopped reading at its bound.
                pass
            return
        if parts[0] in ("big", "bigdeclared"):
            self.send_response_only(200)
            if parts[0] == "bigdeclared":
                self.send_header("Content-Length", str(BIG))
            self.end_headers()
            chunk = b"<" * 65536
            for _ in range(BIG // len(chunk)):
                self.wfile.write(chunk)
            return
        return self.reply(404, b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
