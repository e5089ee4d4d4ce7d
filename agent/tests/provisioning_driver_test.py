"""LoadLibrary through the product's frames: a signer made for the run, a
package server on loopback, the fixture library in the package."""
import base64
import hashlib
import http.server
import io
import json
import os
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_driver import Host, Sandbox, error_of, message  # noqa: E402

PRODUCT, REGISTRY_SET, TESTLIB = sys.argv[1:4]
SELF = os.readlink('/proc/self/exe')
EXTENSION = 'abcdefghijklmnopabcdefghijklmnop'
PRODUCT_ID = '0123456789ABCDEF0123456789ABCDEF01234567'
DEVELOPMENT_ID = 'FEDCBA9876543210FEDCBA9876543210FEDCBA98'
needs_root = unittest.skipUnless(os.geteuid() == 0, 'needs root to own the machine registry file')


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


def document(files, allowed='<AllowedExtensions Spec="list"><Extension Id="%s" Name="Test"/></AllowedExtensions>'
             % EXTENSION, url='testlib.zip', os_name='Linux'):
    return ('<?xml version="1.0"?><QelPKIServiceLibraryConfig Version="1">' + allowed +
            '<LibraryInfo><LibraryName>TestLib</LibraryName><LibraryVersion>1.0</LibraryVersion></LibraryInfo>'
            '<LibrarySettings><LibraryReturnValues><Error Type="APP_OK" Value="0"/></LibraryReturnValues>'
            '</LibrarySettings><Platform Architecture="x86_64" OS="%s"><LibraryURL>%s</LibraryURL><LibraryFiles>'
            '%s</LibraryFiles></Platform></QelPKIServiceLibraryConfig>' % (os_name, url, files)).encode()


def host_call(function, in_params, values, out_params, library='QelREVOduroruVodu'):
    return json.dumps({'library': library,
                       'function': {'name': function, 'return': 'long', 'inParams': in_params,
                                    'inParamsVal': values, 'outParams': out_params}}).encode()


def load_library(url, size, buffer='char[#4]'):
    return host_call('LoadLibrary', ['char[64]', 'char[512]', buffer, 'long*', 'char[2]', 'char[2]'],
                     ['TestLib', url, '', size, '', ''], ['#3 %s string' % buffer, '#4 long* long'])


@needs_root
class ProvisioningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix='agent-signer-')
        openssl('genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', 'signer.pem',
                cwd=cls.keys)
        openssl('rsa', '-in', 'signer.pem', '-pubout', '-outform', 'MSBLOB', '-out', 'signer.blob', cwd=cls.keys)
        with open(os.path.join(cls.keys, 'signer.blob'), 'rb') as f:
            cls.public_key = base64.b64encode(f.read()).decode()
        with open(TESTLIB, 'rb') as f:
            cls.library = f.read()
        cls.served = Served()
        cls.files = ('<File Hash="%s" IsMainFile="">libQelTestLib.so</File><File Hash="%s">sub\\a.bin</File>'
                     % (upper_sha256(cls.library), upper_sha256(b'bzip2 entry')))
        cls.served.files['testlib.zip'] = package([('libQelTestLib.so', cls.library, zipfile.ZIP_DEFLATED),
                                                   ('sub\\a.bin', b'bzip2 entry', zipfile.ZIP_BZIP2)])

    @classmethod
    def tearDownClass(cls):
        cls.served.close()
        subprocess.run(['rm', '-rf', cls.keys], check=True)

    def sign(self, name, payload, key_id=PRODUCT_ID, corrupt=False):
        path = os.path.join(self.keys, 'payload')
        with open(path, 'wb') as f:
            f.write(payload)
        openssl('dgst', '-sha256', '-sign', 'signer.pem', '-out', 'sig', 'payload', cwd=self.keys)
        with open(os.path.join(self.keys, 'sig'), 'rb') as f:
            signature = f.read()
        if corrupt:
            payload = payload[:10] + bytes([payload[10] ^ 1]) + payload[11:]
        self.served.files[name] = (b'QELSIG1' + b'N' * 20 + key_id.encode() + len(signature).to_bytes(4, 'little') +
                                   signature + payload)
        return self.served.url(name)

    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.box.set('ProductKeyId', 'sz', PRODUCT_ID)
        self.box.set('DevelopmentKeyId', 'sz', DEVELOPMENT_ID)
        self.box.set('ProductPublicKey', 'sz', self.public_key)
        self.folder = os.path.join(self.box.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'lib', 'TestLib', '1.0')
        self.next_id = 0

    def tearDown(self):
        self.box.close()

    def start(self):
        h = Host([PRODUCT, 'chrome-extension://%s/' % EXTENSION], self.box)
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        return h

    def perform(self, h, text):
        self.next_id += 1
        h.send(message({'id': self.next_id, 'type': 'call', 'content': base64.b64encode(text).decode()}))
        content = ''
        while True:
            m = h.read()
            if m is None or m['type'] != 'response':
                return m
            content += m['content']
            h.send(message({'type': 'confirm', 'id': self.next_id, 'number': m['number'], 'length': m['length']}))
            if m['number'] == m['length']:
                return json.loads(base64.b64decode(content))

    def test_a_page_has_the_library_provisioned_and_calls_it(self):
        url = self.sign('good.sig', document(self.files))
        h = self.start()
        expected = self.folder + '/'
        r = self.perform(h, load_library(url, len(expected) + 1))
        self.assertEqual(r['function']['returnVal'], 0, r)
        self.assertEqual(r['function']['outParamsVal'], [expected + '\0', len(expected) + 1])
        for name, data in (('libQelTestLib.so', self.library), ('sub/a.bin', b'bzip2 entry')):
            with open(os.path.join(self.folder, name), 'rb') as f:
                self.assertEqual(upper_sha256(f.read()), upper_sha256(data))
        r = self.perform(h, host_call('QtlSum', ['int[#2]', 'int', 'long*'], [[1, 2, 39], 3, None],
                                      ['#3 long* long'], library='TestLib'))
        self.assertEqual(r['function']['outParamsVal'], [42])
        before = len(self.served.requests)
        short = 'char[%d]' % len(expected)
        r = self.perform(h, load_library(url, len(expected), short))
        self.assertEqual(r['function']['returnVal'], 10002)
        self.assertEqual(len(self.served.requests), before)
        h.send(message({'type': 'directive', 'content': 'close'}))
        self.assertEqual(h.finish(), ([], 0))

    def refused(self, url, setup=None):
        h = self.start()
        started = time.monotonic()
        # The failed call asks for the extension ID once more; the answer
        # lets the agent report the failure and end.
        self.assertEqual(self.perform(h, load_library(url, 512)), {'type': 'directive', 'content': 'extensionID'})
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        messages, code = h.finish()
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(code, 1)
        self.assertEqual(len(messages), 1, messages)
        return error_of(messages[0])

    def test_refused_configurations(self):
        lower = document(self.files.replace(upper_sha256(self.library), upper_sha256(self.library).lower()))
        self.served.files['traversal.zip'] = package([('..\\x', b'x', zipfile.ZIP_DEFLATED)])
        cases = [
            ('development', self.sign('dev.sig', document(self.files), DEVELOPMENT_ID),
             10032, 'AddLibrary: config file signed with Development key.'),
            ('unknown key', self.sign('unknown.sig', document(self.files), 'A' * 40),
             10032, 'AddLibrary: Unknown signature key.'),
            ('changed byte', self.sign('corrupt.sig', document(self.files), corrupt=True),
             10032, 'AddLibrary: Corrupted signature of the config.'),
            ('ends in key ID', self.sign('short.sig', b'', 'A' * 10),
             10031, 'AddLibrary: Unable to parse the signed config. Reason no: 1'),
            ('unlisted', self.sign('unlisted.sig', document(self.files, allowed='<AllowedExtensions Spec="x"/>')),
             10030, 'AddLibrary: extension is not allowed. Id: ' + EXTENSION),
            ('case changed', self.sign('upper.sig', document(self.files, allowed=(
                '<AllowedExtensions Spec="x"><Extension Id="%s" Name="T"/></AllowedExtensions>' % EXTENSION.upper()))),
             10030, 'AddLibrary: extension is not allowed. Id: ' + EXTENSION),
            ('no platform', self.sign('windows.sig', document(self.files, os_name='Windows')),
             10029, 'AddLibrary: Unable to parse data from config'),
            ('traversal', self.sign('traversal.sig', document(self.files, url='traversal.zip')),
             10039, 'AddLibrary: Unable to extract library files'),
            ('lower-case hash', self.sign('lower.sig', lower), 10037, 'AddLibrary: Invalid library files detected.'),
            ('204 package', self.sign('nocontent.sig', document(self.files, url='nocontent')),
             10019, 'DownloadFileFromURL(): http status code: 204'),
        ]
        for what, url, code, detail in cases:
            with self.subTest(what):
                if what == '204 package':
                    subprocess.run(['rm', '-rf', self.folder], check=True)
                number, text = self.refused(url)
                self.assertEqual(number, code, text)
                self.assertTrue(text.endswith('Message: ' + detail), text)
                if what == 'development':
                    self.assertIn('WARN  QelREVOduroruVodu.AddLibrary - AddLibrary(): config file signed with '
                                  'Development key', self.box.log())
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.folder), 'x')))

    def test_downloads_and_unpacking_are_bounded(self):
        self.box.set('MaxDownloadLength', 'dword', '150000')
        self.box.set('MaxUnpackedLength', 'dword', '250000')
        self.box.set('DownloadStallTimeout', 'dword', '2')
        self.served.files['bomb.zip'] = package([('one', b'\0' * 150000, zipfile.ZIP_DEFLATED),
                                                 ('two', b'\0' * 150000, zipfile.ZIP_DEFLATED)])
        cases = [
            ('announced', document(self.files, url='announce/150001')),
            ('streamed', document(self.files, url='stream/150001')),
            ('stalled', document(self.files, url='stall')),
            ('expanding', document(self.files, url='bomb.zip')),
        ]
        expected = {'announced': 10046, 'streamed': 10046, 'stalled': 10046, 'expanding': 10039}
        reason = {'announced': 'HTTP client: 105', 'streamed': 'HTTP client: 105', 'stalled': 'HTTP client: 123',
                  'expanding': 'AddLibrary: Unable to extract library files'}
        for what, doc in cases:
            with self.subTest(what):
                number, text = self.refused(self.sign(what + '.sig', doc))
                self.assertEqual(number, expected[what], text)
                self.assertIn(reason[what], text)
        self.assertTrue(os.path.exists(os.path.join(self.folder, 'one')))
        self.assertFalse(os.path.exists(os.path.join(self.folder, 'two')))


if __name__ == '__main__':
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.testsRun == len(result.skipped) else 0)
