#!/usr/bin/env python3
"""A small RFC 3161 time-stamp server for tests, on 127.0.0.1 only.

Each POST body goes through `openssl ts -reply -queryfile ... -config ts.cnf`
and the reply is answered as application/timestamp-reply. The first path
segment picks a variant: tsa (plain), 401, auth (Basic user:pass), 503, text
(text/plain), charset (type with "; charset=binary"), silent (no answer),
imprint / nonce (the request's imprint or nonce altered before signing),
policy (the request's policy removed, so the default policy is used),
signature (the last byte of the reply, in the token's signature, altered),
v1 (the TSA's certificate named in a version 1 signing-certificate
attribute), signer/<named>/<carried> (the token's TSTInfo signed again with
"<carried>.key", carrying "<carried>.pem", its version 2 signing-certificate
attribute naming "<named>.pem": signer/tsa-email/tsa-email is a token of a
certificate without the timeStamping usage, signer/tsa-twin/tsa one whose
attribute names another certificate than its signer's), ess/<kind> (the
TSTInfo signed again by the TSA with signing-certificate attributes built
here: ess/both a version 1 and a version 2 attribute naming the TSA,
ess/twin a version 1 naming the TSA and a version 2 naming its twin, ess/uri
a version 2 whose issuer is a URI, not a directory name; ess/chain and
ess/chain-v1 a version 2 or 1 naming the TSA and then the root,
ess/root-twin and ess/root-twin-v1 the TSA and then the root's twin,
ess/stranger the TSA and then the foreign root, ess/signer-again the TSA
twice).
GET answers "ok", or redirect/<port> (302 to that plain HTTP port), 304,
big (a body of 64 MiB and one byte), stream/<n> (a body of n bytes without
a length, until the client goes), trickle/<n> (a body of n bytes, one a
second) or forged (500 with a body that holds line breaks and other control
characters). With "tls" after the PKI directory the
server speaks TLS with server.pem. Requests with an absolute URI are served the same way, so the server also
stands in as an HTTP proxy. Prints "ACCEPT 127.0.0.1:<port>" once listening.
"""
import base64
import fcntl
import hashlib
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

PKI = os.path.abspath(sys.argv[1])
STATE = None


def read_tlv(data, pos):
    """(tag, header length, content length) of the DER element at pos."""
    tag = data[pos]
    first = data[pos + 1]
    if first < 0x80:
        return tag, 2, first
    n = first & 0x7F
    return tag, 2 + n, int.from_bytes(data[pos + 2:pos + 2 + n], "big")


def encode_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def top_elements(query):
    """Offsets (start, header, length, tag) of the TimeStampReq's fields."""
    _, header, length = read_tlv(query, 0)
    pos, end, out = header, header + length, []
    while pos < end:
        tag, h, n = read_tlv(query, pos)
        out.append((pos, h, n, tag))
        pos += h + n
    return header, out


def altered(query, variant):
    header, fields = top_elements(query)
    body = bytearray(query[header:])
    base = header
    if variant == "imprint":
        start, h, n, _ = fields[1]
        body[start - base + h + n - 1] ^= 0xFF
    elif variant == "nonce":
        for start, h, n, tag in fields:
            if tag == 0x02 and start != fields[0][0]:
                body[start - base + h + n - 1] ^= 0x01
    elif variant == "policy":
        for start, h, n, tag in fields:
            if tag == 0x06:
                del body[start - base:start - base + h + n]
                break
    return bytes([0x30]) + encode_length(len(body)) + bytes(body)


def resigned(reply, work, named, carried):
    """The reply with its token's TSTInfo signed by `carried`, naming `named`."""
    names = {"reply": os.path.join(work, "ok.tsr"), "token": os.path.join(work, "ok.tst"),
             "info": os.path.join(work, "info.der"), "forged": os.path.join(work, "forged.tst")}
    with open(names["reply"], "wb") as f:
        f.write(reply)
    for args in (["ts", "-reply", "-in", names["reply"], "-token_out", "-out", names["token"]],
                 ["cms", "-verify", "-noverify", "-inform", "DER", "-in", names["token"], "-binary",
                  "-out", names["info"]],
                 ["cms", "-sign", "-binary", "-nodetach", "-in", names["info"], "-econtent_type",
                  "1.2.840.113549.1.9.16.1.4", "-md", "sha256", "-cades", "-nosmimecap",
                  "-signer", named + ".pem", "-inkey", carried + ".key", "-nocerts",
                  "-certfile", carried + ".pem", "-outform", "DER", "-out", names["forged"]]):
        done = subprocess.run(["openssl"] + args, cwd=PKI, capture_output=True)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.decode(errors="replace"))
    with open(names["forged"], "rb") as f:
        token = f.read()
    body = bytes([0x30, 0x03, 0x02, 0x01, 0x00]) + token  # status granted
    return bytes([0x30]) + encode_length(len(body)) + body


def der(tag, content):
    return bytes([tag]) + encode_length(len(content)) + content


def oid(dotted):
    numbers = [int(n) for n in dotted.split(".")]
    body = bytearray([40 * numbers[0] + numbers[1]])
    for n in numbers[2:]:
        chunk = [n & 0x7F]
        n >>= 7
        while n:
            chunk.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        body += bytes(chunk)
    return der(0x06, bytes(body))


def children(data):
    """The DER elements inside the constructed element `data`."""
    _, header, length = read_tlv(data, 0)
    pos, end, out = header, header + length, []
    while pos < end:
        _, h, n = read_tlv(data, pos)
        out.append(data[pos:pos + h + n])
        pos += h + n
    return out


def issuer_and_serial(certificate):
    """The issuer Name and serial INTEGER of a DER certificate."""
    tbs = children(children(certificate)[0])
    at = 1 if tbs[0][0] == 0xA0 else 0  # the explicit version
    return tbs[at + 2], tbs[at]


def ess_resigned(reply, work, kind):
    """The reply with its TSTInfo signed again by the TSA, its
    signing-certificate attributes those of `kind`."""
    token, info = os.path.join(work, "ok.tst"), os.path.join(work, "info.der")
    with open(os.path.join(work, "ok.tsr"), "wb") as f:
        f.write(reply)
    for args in (["ts", "-reply", "-in", os.path.join(work, "ok.tsr"), "-token_out", "-out", token],
                 ["cms", "-verify", "-noverify", "-inform", "DER", "-in", token, "-binary", "-out", info]):
        done = subprocess.run(["openssl"] + args, cwd=PKI, capture_output=True)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.decode(errors="replace"))
    with open(info, "rb") as f:
        tst_info = f.read()
    certificates = {}
    for name in ("tsa", "tsa-twin", "root", "root-twin", "foreign"):
        done = subprocess.run(["openssl", "x509", "-in", name + ".pem", "-outform", "DER"], cwd=PKI,
                              capture_output=True, check=True)
        certificates[name] = done.stdout
    tsa = certificates["tsa"]
    issuer, serial = issuer_and_serial(tsa)

    def issuer_serial(certificate, uri=False):
        name, number = issuer_and_serial(certificate)
        general = der(0x86, b"http://ca.example/") if uri else der(0xA4, name)
        return der(0x30, der(0x30, general) + number)

    def v1(certificate, *further):
        ids = b"".join(der(0x30, der(0x04, hashlib.sha1(c).digest()) + issuer_serial(c))
                       for c in (certificate,) + further)
        return der(0x30, der(0x30, ids))

    def v2(certificate, *further, uri=False):
        ids = b"".join(der(0x30, der(0x04, hashlib.sha256(c).digest()) + issuer_serial(c, uri and c is certificate))
                       for c in (certificate,) + further)
        return der(0x30, der(0x30, ids))

    ess = {"both": [("1.2.840.113549.1.9.16.2.12", v1(tsa)), ("1.2.840.113549.1.9.16.2.47", v2(tsa))],
           "twin": [("1.2.840.113549.1.9.16.2.12", v1(tsa)),
                    ("1.2.840.113549.1.9.16.2.47", v2(certificates["tsa-twin"]))],
           "uri": [("1.2.840.113549.1.9.16.2.47", v2(tsa, uri=True))],
           "chain": [("1.2.840.113549.1.9.16.2.47", v2(tsa, certificates["root"]))],
           "chain-v1": [("1.2.840.113549.1.9.16.2.12", v1(tsa, certificates["root"]))],
           "root-twin": [("1.2.840.113549.1.9.16.2.47", v2(tsa, certificates["root-twin"]))],
           "root-twin-v1": [("1.2.840.113549.1.9.16.2.12", v1(tsa, certificates["root-twin"]))],
           "stranger": [("1.2.840.113549.1.9.16.2.47", v2(tsa, certificates["foreign"]))],
           "signer-again": [("1.2.840.113549.1.9.16.2.47", v2(tsa, tsa))]}[kind]
    tst_type = oid("1.2.840.113549.1.9.16.1.4")
    attributes = [der(0x30, oid("1.2.840.113549.1.9.3") + der(0x31, tst_type)),
                  der(0x30, oid("1.2.840.113549.1.9.4") + der(0x31, der(0x04, hashlib.sha256(tst_info).digest())))]
    attributes += [der(0x30, oid(o) + der(0x31, value)) for o, value in ess]
    signed = b"".join(sorted(attributes))  # DER orders a SET OF by encoding
    with open(os.path.join(work, "attrs.der"), "wb") as f:
        f.write(der(0x31, signed))
    done = subprocess.run(["openssl", "dgst", "-sha256", "-sign", "tsa.key", "-out", os.path.join(work, "sig.bin"),
                           os.path.join(work, "attrs.der")], cwd=PKI, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.decode(errors="replace"))
    with open(os.path.join(work, "sig.bin"), "rb") as f:
        signature = f.read()
    sha256 = der(0x30, oid("2.16.840.1.101.3.4.2.1"))
    signer_info = der(0x30, der(0x02, b"\x01") + der(0x30, issuer + serial) + sha256 + der(0xA0, signed)
                      + der(0x30, oid("1.2.840.10045.4.3.2")) + der(0x04, signature))
    signed_data = der(0x30, der(0x02, b"\x03") + der(0x31, sha256)
                      + der(0x30, tst_type + der(0xA0, der(0x04, tst_info))) + der(0xA0, tsa)
                      + der(0x31, signer_info))
    content_info = der(0x30, oid("1.2.840.113549.1.7.2") + der(0xA0, signed_data))
    body = bytes([0x30, 0x03, 0x02, 0x01, 0x00]) + content_info  # status granted
    return bytes([0x30]) + encode_length(len(body)) + body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def variant(self):
        path = urlsplit(self.path).path if "://" in self.path else self.path
        return path.strip("/").split("/")[0]

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] == "redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%s/" % parts[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts[0] == "304":
            self.send_response(304)
            self.end_headers()
            return
        if parts[0] == "big":
            size = 64 * 1024 * 1024 + 1
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"\0" * (1024 * 1024)
            try:
                while size > 0:
                    n = min(size, len(chunk))
                    self.wfile.write(chunk[:n])
                    size -= n
            except OSError:
                pass
            return
        if parts[0] == "stream":
            size = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            self.close_connection = True
            chunk = b"\0" * (1024 * 1024)
            try:
                while size > 0:
                    n = min(size, len(chunk))
                    self.wfile.write(chunk[:n])
                    size -= n
            except OSError:
                pass
            return
        if parts[0] == "trickle":
            size = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                for _ in range(size):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return
        if parts[0] == "forged":
            return self.send(500, b"refused\r\n2031-01-01 00:00:00 FORGED line\x1b[2J\x00end", "text/plain")
        self.send(200, b"ok\n", "text/plain")

    def do_PUT(self):
        self.do_POST()

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        variant = self.variant()
        if variant == "401":
            return self.send(401, b"no", "text/plain", {"WWW-Authenticate": 'Basic realm="tsa"'})
        if variant == "auth":
            expected = "Basic " + base64.b64encode(b"user:pass").decode()
            if self.headers.get("Authorization") != expected:
                return self.send(401, b"no", "text/plain", {"WWW-Authenticate": 'Basic realm="tsa"'})
        if variant == "503":
            return self.send(503, b"busy " * 400, "text/plain")
        if variant == "silent":
            time.sleep(30)
            return
        if variant in ("imprint", "nonce", "policy"):
            query = altered(query, variant)
        path = urlsplit(self.path).path if "://" in self.path else self.path
        parts = path.strip("/").split("/")
        forged = parts[1:3] if variant == "signer" and len(parts) == 3 else None
        if forged and not all(p.replace("-", "").isalnum() for p in forged):
            return self.send(400, b"bad name", "text/plain")
        with tempfile.TemporaryDirectory() as work:
            qpath = os.path.join(work, "q.tsq")
            rpath = os.path.join(work, "r.tsr")
            with open(qpath, "wb") as f:
                f.write(query)
            # The server's threads share its serial-number file: one answer at
            # a time, or a half-written file fails the next one.
            with open(os.path.join(STATE, "tsaserial.lock"), "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                config = "ts-v1.cnf" if variant == "v1" else "ts.cnf"
                done = subprocess.run(["openssl", "ts", "-reply", "-queryfile", qpath, "-config",
                                       os.path.join(STATE, config), "-out", rpath],
                                      cwd=PKI, capture_output=True)
            if done.returncode != 0:
                return self.send(500, done.stderr, "text/plain")
            with open(rpath, "rb") as f:
                reply = f.read()
            if forged:
                try:
                    reply = resigned(reply, work, forged[0], forged[1])
                except RuntimeError as error:
                    return self.send(500, str(error).encode(), "text/plain")
            if variant == "ess":
                if len(parts) != 2 or parts[1] not in ("both", "twin", "uri", "chain", "chain-v1", "root-twin",
                                                       "root-twin-v1", "stranger", "signer-again"):
                    return self.send(400, b"bad kind", "text/plain")
                try:
                    reply = ess_resigned(reply, work, parts[1])
                except (RuntimeError, subprocess.CalledProcessError) as error:
                    return self.send(500, str(error).encode(), "text/plain")
        if variant == "signature":
            reply = reply[:-1] + bytes([reply[-1] ^ 0x01])
        content_type = {"text": "text/plain",
                        "charset": "application/timestamp-reply; charset=binary"}.get(
                            variant, "application/timestamp-reply")
        self.send(200, reply, content_type)


def own_state():
    """A folder of the server's own for what it writes (openssl's serial-number
    file): the PKI is only read, and may be another user's. The TSA's
    configurations there name its serial-number file. Below the test's own
    temporary folder where it has one (removed with it)."""
    state = tempfile.mkdtemp(prefix="qel-tsa-", dir=os.environ.get("TEST_TMPDIR") or None)
    with open(os.path.join(PKI, "tsaserial")) as f, open(os.path.join(state, "tsaserial"), "w") as out:
        out.write(f.read())
    for name in ("ts.cnf", "ts-v1.cnf"):
        if not os.path.exists(os.path.join(PKI, name)):
            continue
        with open(os.path.join(PKI, name)) as f:
            lines = f.read().splitlines()
        lines = ["serial = " + os.path.join(state, "tsaserial") if line.startswith("serial = ") else line
                 for line in lines]
        with open(os.path.join(state, name), "w") as out:
            out.write("\n".join(lines) + "\n")
    return state


def main():
    global STATE
    STATE = own_state()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        serve()
    finally:
        shutil.rmtree(STATE, ignore_errors=True)


def serve():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 2 and sys.argv[2] == "tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(PKI, "server.pem"), os.path.join(PKI, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    print("ACCEPT 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
