"""A library served for provisioning tests: a signer made for the run, a
package server on loopback, signed configurations and ZIP packages."""
import base64
import hashlib
import http.server
import io
import os
import socketserver
import subprocess
import tempfile
import threading
import time
import zipfile

PRODUCT_ID = '0123456789ABCDEF0123456789ABCDEF01234567'
DEVELOPMENT_ID = 'FEDCBA9876543210FEDCBA9876543210FEDCBA98'


class Served:
    """Files by name, and the bound-testing paths, over HTTP on 127.0.0.1."""

    def __init__(self):
        self.files = {}
        self.requests = []
        served = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                served.requests.append(self.path)
                name = self.path.lstrip('/')
                try:
                    if name.startswith('announce/'):
                        self.send_response_only(200)
                        self.send_header('Content-Length', name.split('/')[1])
                        self.end_headers()
                        self.wfile.write(b'x' * 100)
                    elif name.startswith('stream/'):
                        self.send_response_only(200)
                        self.send_header('Connection', 'close')
                        self.end_headers()
                        left = int(name.split('/')[1])
                        while left > 0:
                            self.wfile.write(b'x' * min(left, 65536))
                            left -= 65536
                        self.close_connection = True
                    elif name == 'stall':
                        self.send_response_only(200)
                        self.send_header('Content-Length', '10')
                        self.end_headers()
                        self.wfile.write(b'x')
                        self.wfile.flush()
                        time.sleep(15)
                    elif name == 'nocontent':
                        self.send_response_only(204)
                        self.end_headers()
                    elif name in served.files:
                        data = served.files[name]
                        self.send_response_only(200)
                        self.send_header('Content-Length', str(len(data)))
                        self.end_headers()
                        self.wfile.write(data)
                    else:
                        self.send_response_only(404)
                        self.send_header('Content-Length', '0')
                        self.end_headers()
                except (BrokenPipeError, ConnectionResetError):
                    pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client the agent gave up on

        self.server = Server(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, name):
        return 'http://127.0.0.1:%d/%s' % (self.server.server_address[1], name)

    def close(self):
        self.server.shutdown()


def openssl(*args, cwd):
    subprocess.run(['openssl', *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def package(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, 'w') as z:
        for name, content, method in entries:
            z.writestr(zipfile.ZipInfo(name) if method is None else name, content,
                       compress_type=method or zipfile.ZIP_STORED)
    return data.getvalue()


def upper_sha256(data):
    return hashlib.sha256(data).hexdigest().upper()


def document(files, extension, allowed=None, url='testlib.zip', os_name='Linux', name='TestLib'):
    if allowed is None:
        allowed = ('<AllowedExtensions Spec="list"><Extension Id="%s" Name="Test"/></AllowedExtensions>'
                   % extension)
    return ('<?xml version="1.0"?><QelPKIServiceLibraryConfig Version="1">' + allowed +
            '<LibraryInfo><LibraryName>' + name + '</LibraryName><LibraryVersion>1.0</LibraryVersion></LibraryInfo>'
            '<LibrarySettings><LibraryReturnValues><Error Type="APP_OK" Value="0"/></LibraryReturnValues>'
            '</LibrarySettings><Platform Architecture="x86_64" OS="%s"><LibraryURL>%s</LibraryURL><LibraryFiles>'
            '%s</LibraryFiles></Platform></QelPKIServiceLibraryConfig>' % (os_name, url, files)).encode()



class Signer:
    """An RSA key pair whose public key is the agent's product key."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='agent-signer-')
        openssl('genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', 'signer.pem',
                cwd=self.folder)
        openssl('rsa', '-in', 'signer.pem', '-pubout', '-outform', 'MSBLOB', '-out', 'signer.blob', cwd=self.folder)
        with open(os.path.join(self.folder, 'signer.blob'), 'rb') as f:
            self.public_key = base64.b64encode(f.read()).decode()

    def configure(self, box):
        box.set('ProductKeyId', 'sz', PRODUCT_ID)
        box.set('DevelopmentKeyId', 'sz', DEVELOPMENT_ID)
        box.set('ProductPublicKey', 'sz', self.public_key)

    def signed(self, payload, key_id=PRODUCT_ID, corrupt=False):
        with open(os.path.join(self.folder, 'payload'), 'wb') as f:
            f.write(payload)
        openssl('dgst', '-sha256', '-sign', 'signer.pem', '-out', 'sig', 'payload', cwd=self.folder)
        with open(os.path.join(self.folder, 'sig'), 'rb') as f:
            signature = f.read()
        if corrupt:
            payload = payload[:10] + bytes([payload[10] ^ 1]) + payload[11:]
        return (b'QELSIG1' + b'N' * 20 + key_id.encode() + len(signature).to_bytes(4, 'little') + signature +
                payload)

    def close(self):
        subprocess.run(['rm', '-rf', self.folder], check=True)
