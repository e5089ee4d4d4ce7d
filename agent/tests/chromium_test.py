"""The host as Chromium's native-messaging host: headless Chromium under
chromedriver opens a page of an unpacked extension that talks to the host."""
import base64
import json
import os
import subprocess
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'browser'))
from agent_driver import Sandbox  # noqa: E402
from chromium_driver import CHROMIUM, WebDriver, chromium_args, unpacked_extension  # noqa: E402
from provisioning_fixture import Served, Signer, document, package, upper_sha256  # noqa: E402

ECHO, REGISTRY_SET, PRODUCT, TESTLIB = sys.argv[1:5]
if os.geteuid() != 0:
    # The allowed browsers come only from a machine file that root owns.
    print('needs root to own the machine registry file; skipped')
    sys.exit(77)
HOST_NAME = 'cz.qel.qelpkiservice.host'
PRODUCT_NAME = 'cz.qel.qelpkiservice.product'


class ChromiumTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.box = Sandbox(REGISTRY_SET)
        home = os.path.join(cls.box.root, 'home')
        profile = os.path.join(home, '.config', 'chromium')
        cls.box.env['HOME'] = home
        cls.box.env['XDG_CONFIG_HOME'] = os.path.join(home, '.config')
        os.makedirs(os.path.join(profile, 'NativeMessagingHosts'))
        extension, cls.extension_id = unpacked_extension(os.path.join(HERE, 'extension'), cls.box.root)
        for name, program in ((HOST_NAME, ECHO), (PRODUCT_NAME, PRODUCT)):
            with open(os.path.join(profile, 'NativeMessagingHosts', name + '.json'), 'w') as f:
                json.dump({'name': name, 'description': 'host test', 'path': os.path.abspath(program),
                           'type': 'stdio', 'allowed_origins': ['chrome-extension://%s/' % cls.extension_id]}, f)
        cls.driver = WebDriver(cls.box.env)
        cls.driver.start(chromium_args(profile, extension))
        cls.driver.go('chrome-extension://%s/page.html' % cls.extension_id)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.box.close()

    def next(self):
        return self.driver.run('return hostNext();')

    def test_1_serves_and_closes(self):
        self.box.set('AllowedBrowsers', 'multi', CHROMIUM)
        self.driver.run('hostConnect(); hostAnnounce();')
        self.driver.run('hostCall(1, 749625);')  # 999500 Base64 characters
        m = self.next()
        self.assertEqual((m['id'], m['type'], m['length'], m['number'], m['contentLength']), (1, 'response', 1, 1, 999500))
        # The page hands the reply over whole.
        self.assertEqual(m['content'], base64.b64encode(b'{' + b'a' * 749624).decode())
        self.driver.run('hostSend({type: "confirm", id: 1, number: 1, length: 1});')
        self.driver.run('hostCall(2, 749628);')  # 999504 characters: two chunks
        m = self.next()
        self.assertEqual((m['id'], m['length'], m['number'], m['contentLength']), (2, 2, 1, 999500))
        self.driver.run('hostSend({type: "confirm", id: 2, number: 1, length: 2});')
        m = self.next()
        self.assertEqual((m['id'], m['length'], m['number'], m['contentLength']), (2, 2, 2, 4))
        self.driver.run('hostSend({type: "confirm", id: 2, number: 2, length: 2});')
        self.driver.run('hostSend({type: "directive", content: "close"});')
        m = self.next()
        self.assertTrue(m.get('disconnected'), m)
        log = self.box.log()
        self.assertIn('ProcessDirective(): extension ID received: ' + self.extension_id, log)
        self.assertIn('GetBrowser: detected browser: Chrome', log)
        self.assertIn('SecurityCheck: client process path is the same as browser.', log)
        self.assertIn('ProcessDirective(): closing formula detected. Breaking the loop.', log)
        self.assertNotIn('HostException', log)

    def test_2_unlisted_browser_is_refused(self):
        self.box.set('AllowedBrowsers', 'multi')
        self.driver.run('hostConnect();')
        m = self.next()
        self.assertEqual((m['type'], m['number']), ('error', 10072))
        self.assertEqual(m['text'], 'Description: Error when checking security   Message: Invalid browser process signature.')

    def test_3_page_shows_the_host_version(self):
        self.box.set('AllowedBrowsers', 'multi', CHROMIUM)
        self.driver.run('hostConnect("%s");' % PRODUCT_NAME)
        self.assertEqual(self.driver.run('return showHostVersion();'), '2.0.7.0')
        self.assertEqual(self.driver.run('return document.getElementById("version").textContent;'), '2.0.7.0')
        self.driver.run('hostSend({type: "directive", content: "close"});')
        m = self.next()
        self.assertTrue(m.get('disconnected'), m)

    def test_4_page_has_a_library_provisioned_and_calls_it(self):
        self.box.set('AllowedBrowsers', 'multi', CHROMIUM)
        signer = Signer()
        served = Served()
        try:
            signer.configure(self.box)
            with open(TESTLIB, 'rb') as f:
                library = f.read()
            files = ('<File Hash="%s" IsMainFile="">libQelTestLib.so</File><File Hash="%s">sub\\a.bin</File>'
                     % (upper_sha256(library), upper_sha256(b'bzip2 entry')))
            served.files['testlib.zip'] = package([('libQelTestLib.so', library, zipfile.ZIP_DEFLATED),
                                                   ('sub\\a.bin', b'bzip2 entry', zipfile.ZIP_BZIP2)])
            served.files['testlib.sig'] = signer.signed(document(files, self.extension_id))
            load = {'library': 'QelREVOduroruVodu',
                    'function': {'name': 'LoadLibrary', 'return': 'long',
                                 'inParams': ['char[64]', 'char[512]', 'char[#4]', 'long*', 'char[2]', 'char[2]'],
                                 'inParamsVal': ['TestLib', served.url('testlib.sig'), '', 512, '', ''],
                                 'outParams': ['#3 char[#4] string']}}
            self.driver.run('hostConnect("%s"); hostAnnounce();' % PRODUCT_NAME)
            r = self.driver.run('return hostPerform(1, arguments[0]);', load)
            self.assertEqual(r['function']['returnVal'], 0, r)
            folder = os.path.join(self.box.env['QEL_PROGRAMDATA'], 'Qel REVOduroruVodu', 'lib', 'TestLib', '1.0')
            self.assertEqual(r['function']['outParamsVal'], [folder + '/\0'])
            for name, data in (('libQelTestLib.so', library), ('sub/a.bin', b'bzip2 entry')):
                digest = subprocess.run(['sha256sum', os.path.join(folder, name)], check=True,
                                        capture_output=True, text=True).stdout.split()[0]
                self.assertEqual(digest.upper(), upper_sha256(data))
            total = {'library': 'TestLib',
                     'function': {'name': 'QtlSum', 'return': 'long', 'inParams': ['int[#2]', 'int', 'long*'],
                                  'inParamsVal': [[1, 2, 39], 3, None], 'outParams': ['#3 long* long']}}
            r = self.driver.run('return hostPerform(2, arguments[0]);', total)
            self.assertEqual(r['function']['outParamsVal'], [42])
            # A reply of many chunks' worth of characters, and text beyond
            # Latin-1, both ways through the page as UTF-8.
            name = 'Novák ' + 'Žluťoučký kůň úpěl ďábelské ódy. ' * 60
            copy = {'library': 'TestLib',
                    'function': {'name': 'QtlCopyText', 'return': 'long', 'inParams': ['char[]', 'char[#3]', 'long*'],
                                 'inParamsVal': [name, '', 8192], 'outParams': ['#2 char[#3] string']}}
            r = self.driver.run('return hostPerform(3, arguments[0]);', copy)
            self.assertEqual(r['function']['returnVal'], 0, r)
            self.assertEqual(r['function']['outParamsVal'], [name + '\0'])
            requests = len(served.requests)
            r = self.driver.run('return hostPerform(4, arguments[0]);', load)
            self.assertEqual(r['function']['returnVal'], 0, r)
            self.assertEqual(len(served.requests), requests)
            self.driver.run('hostSend({type: "directive", content: "close"});')
            m = self.next()
            self.assertTrue(m.get('disconnected'), m)
        finally:
            served.close()
            signer.close()


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0], '-v'])
