#!/usr/bin/env python3
"""A loopback HTTP server of the files in its working folder, for the CRL
distribution points of the verification tests. Prints
"ACCEPT 127.0.0.1:<port>" once listening."""
import functools
import os
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    handler = functools.partial(Handler, directory=os.getcwd())
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
