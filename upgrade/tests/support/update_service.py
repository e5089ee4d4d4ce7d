#!/usr/bin/env python3
"""A scripted update service for the upgrade library's tests.

Listens on 127.0.0.1 at a free port (printed as the first line of standard
output), plain or with TLS. Every POST body is recorded as
<dir>/requests/<n>.bin; the answer is read from <dir>/answer.json:
  {"body_b64": ..., "status": 200, "content_type": "text/xml",
   "mode": "length" | "chunked" | "close" | "stall" | "drip" | "announce",
   "announce": <length>}
"length" sends Content-Length, "chunked" uses chunked transfer coding,
"close" sends neither and ends the body by closing, "stall" announces the
length, sends half of the body and then stops sending, "drip" sends the body
one byte every two seconds, "announce" announces the given length, sends the
body and closes.
GET requests are logged in <dir>/requests/gets.log and answered from
<dir>/files/<path>; a length in <dir>/announce/<path> is announced instead of
the file's own; <dir>/redirect/<path> holds the location of a 302 answer;
<dir>/delivery/<path> names another way to send it ("stall", "drip",
"chunked").
"""
import argparse
import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    os.makedirs(os.path.join(args.dir, "requests"), exist_ok=True)
    counter = {"n": 0}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            path = self.path.split("?")[0]
            with lock:
                with open(os.path.join(args.dir, "requests", "gets.log"), "a") as f:
                    f.write(path + "\n")
            parts = [p for p in path.split("/") if p]
            moved = os.path.join(args.dir, "redirect", *parts) if parts and ".." not in parts else None
            if moved and os.path.isfile(moved):
                with open(moved) as f:
                    location = f.read()
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "5")
                self.end_headers()
                self.wfile.write(b"moved")
                self.wfile.flush()
                return
            name = os.path.join(args.dir, "files", *parts) if parts and ".." not in parts else None
            if not name or not os.path.isfile(name):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(name, "rb") as f:
                payload = f.read()
            # A file may announce more than it holds: the body is sent and
            # the connection closed.
            announce = os.path.join(args.dir, "announce", *parts)
            cut = os.path.isfile(announce)
            if cut:
                with open(announce) as f:
                    length = int(f.read())
            else:
                length = len(payload)
            # A file may be delivered another way: "stall" (half of it,
            # then nothing for a minute), "drip" (a byte every 0.2 s),
            # "chunked" (without a length).
            delivery = os.path.join(args.dir, "delivery", *parts)
            mode = ""
            if os.path.isfile(delivery):
                with open(delivery) as f:
                    mode = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if mode == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(payload), 65536):
                    piece = payload[start:start + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
                return
            self.send_header("Content-Length", str(length))
            self.end_headers()
            if mode == "stall":
                self.wfile.write(payload[: len(payload) // 2])
                self.wfile.flush()
                time.sleep(60)
                self.close_connection = True
                return
            if mode == "drip":
                for i in range(len(payload)):
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.2)
                return
            self.wfile.write(payload)
            self.wfile.flush()
            if cut:
                self.close_connection = True

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            with lock:
                counter["n"] += 1
                number = counter["n"]
                name = os.path.join(args.dir, "requests", "%04d.bin" % counter["n"])
                with open(name, "wb") as f:
                    f.write(body)
                with open(os.path.join(args.dir, "requests", "%04d.headers" % counter["n"]), "w") as f:
                    f.write("%s %s\n%s" % (self.command, self.path, self.headers))
            with open(os.path.join(args.dir, "answer.json")) as f:
                answer = json.load(f)
            if "sequence" in answer:
                steps = answer["sequence"]
                answer = steps[min(max(number - answer["first"], 0), len(steps) - 1)]
            payload = base64.b64decode(answer.get("body_b64", ""))
            mode = answer.get("mode", "length")
            self.send_response(answer.get("status", 200))
            self.send_header("Content-Type", answer.get("content_type", "text/xml"))
            if mode == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(payload), 700):
                    piece = payload[start:start + 700]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif mode == "close":
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(payload)
                self.close_connection = True
            elif mode == "stall":
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload[: len(payload) // 2])
                self.wfile.flush()
                time.sleep(30)
                self.close_connection = True
            elif mode == "drip":
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                for i in range(len(payload)):
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
                    time.sleep(2)
            elif mode == "announce":
                self.send_header("Content-Length", str(answer["announce"]))
                self.end_headers()
                self.wfile.write(payload)
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)
            self.wfile.flush()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
