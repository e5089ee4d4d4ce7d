#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for the CA-list tests: files as
http.server does (Last-Modified, 304 on If-Modified-Since), "/empty" as a
204 answer, "/plain" as a 200 answer without Last-Modified, "/large" as a 200 answer of
17 MiB without a length. Prints the port it bound, and appends the If-Modified-Since
header of every request ("-" when absent) to <folder>/requests.log."""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(self.directory, "requests.log"), "a") as log:
            log.write(self.headers.get("If-Modified-Since", "-") + "\n")
        if self.path == "/empty":
            self.send_response(204)
            self.end_headers()
            return
        if self.path == "/large":
            # A body past the list's 16 MiB bound, no length announced.
            self.send_response(200)
            self.end_headers()
            try:
                for _ in range(17):
                    self.wfile.write(b"c" * (1 << 20))
            except OSError:
                pass
            return
        if self.path == "/plain":
            body = b"QELSIG1 list without a date"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Handler, directory=folder))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
