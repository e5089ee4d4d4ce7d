"""The host as Chromium's native-messaging host: headless Chromium under
chromedriver opens a page of an unpacked extension that talks to the host,
has libraries provisioned and calls them; with the PKI library the page
enrols on a softhsm2 token behind the smart-card key storage provider and
behind the Base Smart Card CSP for a user without store folders, the PIN
typed into the card PIN window on a private X server. In its card mode
(under the pcscd harness with the simulated 3.7 card) the page enrols on
the card behind our PKCS#11 module through the maker's card CSP instead.

Usage: chromium_test.py <echo host> <agent_registry_set> <agent> <test library>
           <libQelPKI2.so> <PIN window module> <qel-registry-set> [card <our PKCS#11 module>]"""
import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'browser'))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'support', 'python'))
from agent_driver import Sandbox, Xvfb  # noqa: E402
from chromium_driver import CHROMIUM, WebDriver, chromium_args, unpacked_extension  # noqa: E402
from provisioning_fixture import Served, Signer, document, package, upper_sha256  # noqa: E402
from qel_xsession import PinTypist  # noqa: E402
import qel_unittest  # noqa: E402
import simulated_card  # noqa: E402

ECHO, REGISTRY_SET, PRODUCT, TESTLIB, PKI2, PIN_WINDOW, MACHINE_SET = sys.argv[1:8]
CARD_MODULE = sys.argv[9] if sys.argv[8:9] == ['card'] else None
if os.geteuid() != 0:
    # The allowed browsers come only from a machine file that root owns.
    print('needs root to own the machine registry file; skipped')
    sys.exit(77)
HOST_NAME = 'cz.qel.qelpkiservice.host'
PRODUCT_NAME = 'cz.qel.qelpkiservice.product'
CARD_KSP = 'Microsoft Smart Card Key Storage Provider'
BASE_CSP = 'Microsoft Base Smart Card Crypto Provider'
CARD_CSP = 'TarnelCSP'
CARD_KSP_KEY = 'SOFTWARE\\Qel\\Key Storage\\' + CARD_KSP
SOFTHSM = '/usr/lib/softhsm/libsofthsm2.so'
TOKEN_PIN = '907531'


def load_library(name, url, freeing=''):
    """The agent's own LoadLibrary call for the library of a signed configuration."""
    return {'library': 'QelREVOduroruVodu',
            'function': {'name': 'LoadLibrary', 'return': 'long',
                         'inParams': ['char[64]', 'char[512]', 'char[#4]', 'long*', 'char[2]',
                                      'char[%d]' % (len(freeing) + 2)],
                         'inParamsVal': [name, url, '', 512, '', freeing],
                         'outParams': ['#3 char[#4] string']}}


class ChromiumTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.box = Sandbox(REGISTRY_SET)
        home = os.path.join(cls.box.root, 'home')
        profile = os.path.join(home, '.config', 'chromium')
        cls.box.env['HOME'] = home
        cls.box.env['XDG_CONFIG_HOME'] = os.path.join(home, '.config')
        # A user with no store folders yet, a display for the card PIN window,
        # and a softhsm2 token (or the simulated card) behind the smart-card
        # key storage provider.
        cls.box.env['XDG_DATA_HOME'] = os.path.join(home, '.local', 'share')
        cls.xvfb = Xvfb()
        cls.box.env['DISPLAY'] = cls.xvfb.display
        module = os.path.abspath(CARD_MODULE) if CARD_MODULE else SOFTHSM
        if not CARD_MODULE:
            tokens = os.path.join(cls.box.root, 'tokens')
            os.makedirs(tokens)
            with open(os.path.join(cls.box.root, 'softhsm2.conf'), 'w') as f:
                f.write('directories.tokendir = %s\nobjectstore.backend = file\n' % tokens)
            cls.box.env['SOFTHSM2_CONF'] = os.path.join(cls.box.root, 'softhsm2.conf')
            subprocess.run(['softhsm2-util', '--init-token', '--free', '--label', 'page token', '--pin', TOKEN_PIN,
                            '--so-pin', '24681357'], env=cls.box.env, check=True, capture_output=True)
        for value, data in (('Pkcs11Module', module), ('PinWindowModule', os.path.abspath(PIN_WINDOW))):
            subprocess.run([MACHINE_SET, 'HKLM', CARD_KSP_KEY, value, 'sz', data], env=cls.box.env, check=True)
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
        cls.xvfb.close()
        cls.box.close()

    def next(self):
        return self.driver.run('return hostNext();')

    def connect_and_load(self, load):
        self.driver.run('hostConnect("%s"); hostAnnounce();' % PRODUCT_NAME)
        r = self.driver.run('return hostPerform(1, arguments[0]);', load)
        self.assertEqual(r['function']['returnVal'], 0, r)
        return r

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
            load = load_library('TestLib', served.url('testlib.sig'))
            r = self.connect_and_load(load)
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


    def pki(self, number, method, arguments=None):
        """One JSON request to the provisioned PKI library: its result, reply and error text."""
        request = {'Method': method}
        if arguments is not None:
            request['IN'] = arguments
        call = {'library': 'PKI2', 'function': {'name': 'QelPKI2_ProcessJSON', 'return': 'long',
                                                'inParams': ['char[]', 'char**'],
                                                'inParamsVal': [json.dumps(request), None],
                                                'outParams': ['#2 char[]* string']}}
        r = self.driver.run('return hostPerform(%d, arguments[0]);' % number, call)
        reply = r['function']['outParamsVal'][0] if r['function'].get('outParamsVal') else None
        error = {'library': 'PKI2', 'function': {'name': 'QelPKI2_GetError', 'return': 'long',
                                                 'inParams': ['char**'], 'inParamsVal': [None],
                                                 'outParams': ['#1 char[]* string']}}
        e = self.driver.run('return hostPerform(%d, arguments[0]);' % (number + 1000), error)
        text = e['function']['outParamsVal'][0] if e['function'].get('outParamsVal') else None
        return r['function']['returnVal'], json.loads(reply) if reply else None, text

    def provision_pki2(self, signer, served):
        """The PKI library provisioned through the agent and started."""
        signer.configure(self.box)
        with open(PKI2, 'rb') as f:
            library = f.read()
        with open(os.path.join(os.path.dirname(PKI2), 'GUI_texts.json'), 'rb') as f:
            texts = f.read()
        files = ('<File Hash="%s" IsMainFile="">libQelPKI2.so</File><File Hash="%s">GUI_texts.json</File>'
                 % (upper_sha256(library), upper_sha256(texts)))
        served.files['pki2.zip'] = package([('libQelPKI2.so', library, zipfile.ZIP_DEFLATED),
                                            ('GUI_texts.json', texts, zipfile.ZIP_DEFLATED)])
        served.files['pki2.sig'] = signer.signed(document(files, self.extension_id, url='pki2.zip', name='PKI2'))
        self.connect_and_load(load_library('PKI2', served.url('pki2.sig'), 'QelPKI2_Free'))
        start = {'library': 'PKI2', 'function': {'name': 'QelPKI2_Initialize', 'return': 'long',
                                                 'inParams': ['int', 'int'], 'inParamsVal': [0, 0],
                                                 'outParams': []}}
        r = self.driver.run('return hostPerform(2, arguments[0]);', start)
        self.assertEqual(r['function']['returnVal'], 0, r)

    def close_host(self):
        self.driver.run('hostSend({type: "directive", content: "close"});')
        m = self.next()
        self.assertTrue(m.get('disconnected'), m)

    def test_5_page_enrols_on_a_token_behind_the_card_providers(self):
        self.box.set('AllowedBrowsers', 'multi', CHROMIUM)
        self.assertFalse(os.path.exists(os.path.join(self.box.env['XDG_DATA_HOME'], 'qel-certstores')))
        signer = Signer()
        served = Served()
        typist = PinTypist(self.box.env, TOKEN_PIN)
        work = tempfile.mkdtemp(dir=self.box.root)
        try:
            self.provision_pki2(signer, served)
            # A user without stores: nothing found, and no error.
            self.assertEqual(self.pki(3, 'GetCert', {'Index': 0})[:2], (0, {}))
            simulated_card.make_authority(work, self.box.env, 'Page CA')
            typist.start()
            # The same enrolment behind the key storage provider and behind a
            # card CSP, each with a key of its own on the token.
            for number, (provider, container, serial) in enumerate(((CARD_KSP, 'page key', 77),
                                                                    (BASE_CSP, 'page csp key', 78))):
                with self.subTest(provider=provider):
                    self.enrol(10 * (number + 1), provider, container, serial, work, typist)
            self.close_host()
        finally:
            typist.stop()
            served.close()
            signer.close()

    def test_6_page_enrols_on_the_simulated_card(self):
        if not CARD_MODULE:
            self.skipTest('the card mode, under the pcscd harness')
        self.box.set('AllowedBrowsers', 'multi', CHROMIUM)
        signer = Signer()
        served = Served()
        typist = PinTypist(self.box.env, TOKEN_PIN)
        work = tempfile.mkdtemp(dir=self.box.root)
        try:
            # The card's settings and a PIN of its own before our module is
            # first loaded, into the agent.
            simulated_card.make_authority(work, self.box.env, 'Page CA')
            cmf = simulated_card.prepare(CARD_MODULE, self.box.env, work, TOKEN_PIN,
                                         os.path.join(self.box.root, 'Tarnel.log'))
            self.provision_pki2(signer, served)
            typist.start()
            self.enrol(10, CARD_CSP, 'page card key', 79, work, typist, cmf)
            self.close_host()
            # The key is the card's, and the card's PIN is the one typed.
            status, listed = simulated_card.pkcs11_tool(CARD_MODULE, self.box.env, '--login', '--pin', TOKEN_PIN,
                                                        '--list-objects', '--type', 'privkey')
            self.assertEqual(status, 0, listed)
            self.assertIn('label:      page card key\n', listed)
            # The authority's certificate, out of its package, is the user's root.
            with open(os.path.join(work, 'ca.der'), 'rb') as f:
                thumbprint = hashlib.sha1(f.read()).hexdigest().upper()
            root = os.path.join(self.box.env['XDG_DATA_HOME'], 'qel-certstores', 'Root')
            self.assertIn(thumbprint + '.cer', os.listdir(root))
        finally:
            typist.stop()
            served.close()
            signer.close()

    def enrol(self, number, provider, container, serial, work, typist, cmf=None):
        """"CreateKey", "CreateRequest", "InstallCert" (with the authority's
        package `cmf` when given) and "GetCert" through the provider, the PIN typed."""
        answered = typist.answered
        result, _, error = self.pki(number, 'CreateKey', {'ProviderName': provider, 'ContainerName': container,
                                                          'KeyGenAlgorithm': 'RSA', 'KeyGenFlag': 1,
                                                          'RSAKeyLength': 2048})
        self.assertEqual(result, 0, error)
        self.assertGreater(typist.answered, answered)
        result, reply, error = self.pki(number + 1, 'CreateRequest', {
            'ProviderName': provider, 'ContainerName': container, 'KeySpec': 1,
            'SignatureAlgorithmOID': '1.2.840.113549.1.1.11',
            'Subject': [{'OID': 'CN', 'Data': 'Page holder ' + container, 'DataType': 12}], 'Attributes': {}})
        self.assertEqual(result, 0, error)
        request = container.replace(' ', '-') + '.csr'
        issued_file = container.replace(' ', '-') + '.pem'
        with open(os.path.join(work, request), 'w') as f:
            f.write(reply['PKCS10PEM'])
        checked = subprocess.run(['openssl', 'req', '-in', request, '-verify', '-noout'], cwd=work,
                                 capture_output=True, text=True)
        self.assertIn('verify OK', checked.stderr + checked.stdout)
        subprocess.run(['openssl', 'x509', '-req', '-in', request, '-CA', 'ca.pem', '-CAkey', 'ca.key',
                        '-set_serial', str(serial), '-days', '3', '-extfile', 'ext.cnf', '-out', issued_file],
                       cwd=work, check=True, capture_output=True)
        with open(os.path.join(work, issued_file)) as f:
            issued = f.read()
        install = {'ProviderName': provider, 'X509PEM': issued}
        if cmf:
            install['CaCMF'] = [cmf]
        result, _, error = self.pki(number + 2, 'InstallCert', install)
        self.assertEqual(result, 0, error)
        # The certificate is the user's, linked to its key on the token.
        my = os.path.join(self.box.env['XDG_DATA_HOME'], 'qel-certstores', 'MY')
        links = []
        for name in os.listdir(my):
            if name.endswith('.keyprov'):
                with open(os.path.join(my, name)) as f:
                    link = json.load(f)
                if link['provider'] == provider:
                    links.append(link['container'])
        self.assertEqual(links, [container], os.listdir(my))
        certificates = []
        for index in range(3):
            result, reply, error = self.pki(number + 3 + index, 'GetCert', {'Index': index, 'ProviderName': provider})
            self.assertEqual(result, 0, error)
            if reply:
                certificates.append(reply['X509PEM'].replace('\r', '').strip())
        self.assertIn(issued.strip(), certificates)


if __name__ == '__main__':
    del sys.argv[1:]
    if CARD_MODULE:
        qel_unittest.main('ChromiumTest.test_6_page_enrols_on_the_simulated_card')
    qel_unittest.main(*('ChromiumTest.' + name for name in unittest.getTestCaseNames(ChromiumTest, 'test_')
                        if not name.startswith('test_6_')))
