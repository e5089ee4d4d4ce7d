"""LoadLibrary through the product's frames: a signer made for the run, a
package server on loopback, the fixture library in the package."""
import base64
import json
import os
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_driver import Host, Sandbox, error_of, message  # noqa: E402
from provisioning_fixture import DEVELOPMENT_ID, Served, Signer, package, upper_sha256  # noqa: E402
from provisioning_fixture import document as library_document  # noqa: E402

PRODUCT, REGISTRY_SET, TESTLIB = sys.argv[1:4]
SELF = os.readlink('/proc/self/exe')
EXTENSION = 'abcdefghijklmnopabcdefghijklmnop'
needs_root = unittest.skipUnless(os.geteuid() == 0, 'needs root to own the machine registry file')


def document(files, **kw):
    return library_document(files, EXTENSION, **kw)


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
        cls.signer = Signer()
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
        cls.signer.close()

    def sign(self, name, payload, key_id=None, corrupt=False):
        self.served.files[name] = self.signer.signed(payload, *([key_id] if key_id else []), corrupt=corrupt)
        return self.served.url(name)

    def setUp(self):
        self.box = Sandbox(REGISTRY_SET)
        self.box.set('AllowedBrowsers', 'multi', SELF)
        self.signer.configure(self.box)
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
        # One character short with the length in a parameter: the function
        # stores the length the folder needs (L + 1) and the agent calls it
        # again with a buffer of exactly that length.
        r = self.perform(h, load_library(url, len(expected)))
        self.assertEqual(r['function']['returnVal'], 0, r)
        self.assertEqual(r['function']['outParamsVal'], [expected + '\0', len(expected) + 1])
        self.assertEqual(len(self.served.requests), before)
        h.send(message({'type': 'directive', 'content': 'close'}))
        self.assertEqual(h.finish(), ([], 0))

    def test_symbols_of_the_librarys_dependencies_are_no_functions_of_it(self):
        url = self.sign('good.sig', document(self.files))
        marker = os.path.join(self.box.root, 'system-ran')
        calls = [('system', ['char[]'], ['touch ' + marker]),
                 ('dlopen', ['char[]', 'int'], [TESTLIB, 2])]
        for symbol, in_params, values in calls:
            with self.subTest(symbol=symbol):
                h = self.start()
                r = self.perform(h, load_library(url, 512))
                self.assertEqual(r['function']['returnVal'], 0, r)
                # The failed call asks for the extension ID once more before
                # it reports the failure and ends.
                self.assertEqual(self.perform(h, host_call(symbol, in_params, values, [], library='TestLib')),
                                 {'type': 'directive', 'content': 'extensionID'})
                h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
                messages, code = h.finish()
                self.assertEqual(code, 1)
                self.assertEqual(len(messages), 1, messages)
                self.assertEqual(error_of(messages[0]), (
                    10044, "Description: Unable to create CInvoke function entrypoint structure.   Message: "
                    "function '%s' in library 'TestLib' was not found. Error message from cinv: '%s' is not an "
                    "export of the library itself" % (symbol, symbol)))
                self.assertFalse(os.path.exists(marker))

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

    def test_a_package_far_beyond_the_bound_is_cut_near_it_in_memory(self):
        # At the product's bound (256 MiB): a body of 3 GiB without a length
        # is cut there, and the agent holds little more than the bound, also
        # where freed blocks stay resident a while (ASan's quarantine keeps
        # every block a doubling buffer leaves behind).
        url = self.sign('huge.sig', document(self.files, url='stream/3221225472'))
        h = self.start()

        def status(name):
            with open('/proc/%d/status' % h.proc.pid) as f:
                return next(int(line.split()[1]) for line in f if line.startswith(name + ':')) * 1024

        # One answered call first: the agent is then up and waiting.
        r = self.perform(h, host_call('GetNativeHostVersion', ['char[#2]', 'long*'], ['', 100], ['#1 char[#2] string']))
        self.assertEqual(r['function']['returnVal'], 0, r)
        before = status('VmRSS')
        self.assertEqual(self.perform(h, load_library(url, 512)), {'type': 'directive', 'content': 'extensionID'})
        peak = status('VmHWM')
        h.send(message({'type': 'directive', 'content': {'extensionID': EXTENSION}}))
        messages, code = h.finish()
        self.assertEqual(code, 1)
        number, text = error_of(messages[0])
        self.assertEqual(number, 10046, text)
        self.assertIn('HTTP client: 105', text)
        self.assertLess(peak - before, (256 + 128) << 20, 'peak %d MiB, %d MiB before' % (peak >> 20, before >> 20))


if __name__ == '__main__':
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'testing', 'support',
                                    'python'))
    import qel_unittest  # noqa: E402
    qel_unittest.main()
