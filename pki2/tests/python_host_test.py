"""A python3 host over ctypes that imported ssl (and so started OpenSSL)
before it loads libQelPKI2.so enrols through JSON alone, behind the
smart-card key storage provider (on the simulated card also behind the
maker's card CSP, "TarnelCSP"): "Initialize", "CreateKey", "CreateRequest"
(checked with openssl req -verify), the request signed by a test authority
with openssl x509 -req, "InstallCert", "GetCert", "GetPubKeyHashContainer"
(the container's key listed once) and "Uninitialize". The
token's PIN is typed into the card PIN window on a private X server with
xdotool, so that it reaches the host only through the window. The host runs
with the freed-memory watch preloaded (LD_PRELOAD): from before "Initialize"
to after "Uninitialize" no block the host gives back holds the PIN in ASCII,
UTF-16 or UTF-32, and after "Uninitialize" a scan of the host's whole memory
finds none either: only its control, a wide copy the host holds itself.
The same host also adds softhsm2 as the library's own PKCS#11 provider (as
a host does, through the exported ProviderManager) and enrols there
("Initialize" without the card choice, "CreateKey", "CreateRequest",
"InstallRequest", "InstallCert", "GetPubKeyHashContainer", "GetCert" three
times, "GetCertVal", "Uninitialize"): the PIN is clicked on the library's
own keypad dialog each time it asks.

Usage: python_host_test.py <libQelPKI2.so> <freed-memory watch library>
           <PIN window module> <qel-registry-set> softhsm2|keypad
       python_host_test.py ... card <our PKCS#11 module>  (under qel_add_pcscd_test)
"""
import base64
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'testing', 'support', 'python'))
from qel_xsession import PinTypist, Xvfb  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402
import simulated_card  # noqa: E402
from watched_host import private_environment  # noqa: E402

CARD_KSP = 'Microsoft Smart Card Key Storage Provider'
CARD_KSP_KEY = 'SOFTWARE\\Qel\\Key Storage\\' + CARD_KSP
SOFTHSM = '/usr/lib/softhsm/libsofthsm2.so'


def token_pin():
    """The PIN the tokens get. This file is also the host's program: the
    PIN's digits written here would lie in the host's memory (the
    compiler's texts of its code), so the PIN is made only when a test
    runs, from a sum."""
    return str(907530 + 1)


def masked(pin):
    """The PIN's bytes XOR 0x5A in hexadecimal: how the host is told the PIN.
    A copy of the PIN itself in a file's buffers or the interpreter's copies
    of its arguments, given back before the watch starts, would be found
    once a block reused from them is given back."""
    return bytes(b ^ 0x5A for b in pin.encode('ascii')).hex()


def host(plan_path, masked_pin):
    """The host itself (run with the watch preloaded): OpenSSL first, then the
    library; prints what each request answered and what the watch saw."""
    import ssl
    ssl.create_default_context()
    from json_ctypes_test import Library
    from watched_host import recorder
    with open(plan_path) as f:
        plan = json.load(f)
    watch = ctypes.CDLL(None)
    watch.qel_freed_watch_start_masked.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_ubyte]
    # The watch unmasks the PIN itself: the host holds no copy of its own.
    masked_bytes = bytes.fromhex(masked_pin)
    lib = Library(plan['library'])
    answers = {}
    call = recorder(lib, answers)
    work = plan['work']
    watch.qel_freed_watch_start_masked(masked_bytes, len(masked_bytes), 0x5A)
    call('Initialize', 'Initialize', {'GuiOpts': plan.get('guiOpts', 0)})
    provider, container, flag = plan['provider'], plan['container'], plan['keyFlag']
    if plan.get('pkcs11Provider'):
        keypad_requests(lib, call, plan)
        provider = None
    key = {'ProviderName': provider, 'ContainerName': container, 'KeyGenAlgorithm': 'RSA',
           'KeyGenFlag': flag, 'RSAKeyLength': 2048}
    if provider is not None and call('CreateKey', 'CreateKey', key)['result'] == 0:
        made = call('CreateRequest', 'CreateRequest', {
            'ProviderName': provider, 'ContainerName': container, 'KeySpec': flag,
            'SignatureAlgorithmOID': '1.2.840.113549.1.1.11',
            'Subject': [{'OID': 'CN', 'Data': 'Python host', 'DataType': 12}]})
        if made['result'] == 0:
            issued = issue(work, made['reply']['PKCS10PEM'])
            install = {'ProviderName': provider, 'X509PEM': issued}
            if plan.get('cmf'):
                install['CaCMF'] = [plan['cmf']]
            call('InstallCert', 'InstallCert', install)
            call('GetCert', 'GetCert', {'Index': 0, 'ProviderName': provider})
            call('GetPubKeyHashContainer', 'GetPubKeyHashContainer',
                 {'ProviderName': provider, 'ContainerName': container})
    call('Uninitialize', 'Uninitialize')
    answers['left'] = watch.qel_freed_watch_left()
    # The scan's control: the PIN as wide (UTF-32) characters, as the
    # toolkit's texts hold it, in a block large enough to be a mapping of
    # its own; the scan must count it.
    control = (ctypes.c_uint32 * (1 << 16))()
    for i, byte in enumerate(masked_bytes):
        control[len(control) - 64 + i] = byte ^ 0x5A
    answers['copies'] = watch.qel_freed_watch_scan()
    ctypes.memset(control, 0, ctypes.sizeof(control))
    watch.qel_freed_watch_stop()
    print(json.dumps(answers))


def issue(work, request):
    """The request (PEM) issued by the test authority as host.csr and
    host.pem in `work`; the certificate's PEM."""
    with open(os.path.join(work, 'host.csr'), 'w') as f:
        f.write(request)
    subprocess.run(['openssl', 'x509', '-req', '-in', 'host.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
                    '-set_serial', '31', '-days', '3', '-extfile', 'ext.cnf', '-out', 'host.pem'],
                   cwd=work, check=True, capture_output=True)
    with open(os.path.join(work, 'host.pem')) as f:
        return f.read()


class StdWString(ctypes.Structure):
    """A std::wstring as the library's exported classes take it (pointer,
    length, capacity): read only, so its characters may lie elsewhere."""
    _fields_ = [('data', ctypes.c_void_p), ('length', ctypes.c_size_t), ('capacity', ctypes.c_size_t),
                ('spare', ctypes.c_size_t)]


def keypad_requests(lib, call, plan):
    """In the host: the module added as the library's PKCS#11 provider, then
    the whole enrolment on its token, each step that needs the token's
    login asking for the PIN in the library's keypad dialog."""
    module = ctypes.create_unicode_buffer(plan['pkcs11Provider'])
    path = StdWString(ctypes.cast(module, ctypes.c_void_p), len(plan['pkcs11Provider']),
                      len(plan['pkcs11Provider']), 0)
    manager = lib.lib._ZN10QelPKI2Lib15ProviderManager11GetInstanceEv
    manager.restype = ctypes.c_void_p
    add = lib.lib._ZN10QelPKI2Lib15ProviderManager17AddPkcs11ProviderERKN6qelstd14QelBasicStringIwEE
    add.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    add(manager(), ctypes.addressof(path))
    listed = call('GetProviders', 'GetProviders', {})['reply'] or {}
    names = [p['ProviderName'] for p in listed.get('Provider', []) if p.get('ProviderType') == 3]
    if not names:
        return
    token = {'ProviderName': names[0], 'ReaderName': plan['reader']}
    where = dict(token, ContainerName=plan['container'])
    if call('CreateKey', 'CreateKey', dict(where, KeyGenAlgorithm='ECC', KeyGenFlag=1,
                                           ECCCurveOID='1.2.840.10045.3.1.7'))['result'] != 0:
        return
    made = call('CreateRequest', 'CreateRequest', dict(where, KeySpec=1, SignatureAlgorithmOID='1.2.840.10045.4.3.2',
                                                       Subject=[{'OID': 'CN', 'Data': 'Keypad host', 'DataType': 12}]))
    if made['result'] != 0:
        return
    request = made['reply']['PKCS10PEM']
    # A token keeps no requests: answered with an error, asked all the same.
    call('InstallRequest', 'InstallRequest', dict(token, PKCS10PEM=base64.b64encode(request.encode()).decode()))
    issued = issue(plan['work'], request)
    call('InstallCert', 'InstallCert', dict(token, X509PEM=issued))
    call('GetPubKeyHashContainer', 'GetPubKeyHashContainer', where)
    for i in range(3):
        call('GetCert %d' % i, 'GetCert', dict(token, Index=0))
    call('GetCertVal', 'GetCertVal', {'X509PEM': issued, 'Property': ['SN_HEX', 'SUBJECT_KEYID']})


class KeypadClicker(threading.Thread):
    """Clicks the PIN's digits and OK on every keypad dialog of the library
    ("Enter PIN") that appears, as a user does with the mouse. The dialog
    has a fixed layout: buttons of 60 by 60 pixels, 10 apart, from 1 at
    the top left to 0 in the middle of the last row."""

    def __init__(self, env, pin_file):
        super().__init__(daemon=True)
        self.env, self.pin_file = env, pin_file
        self.answered, self.stopping = 0, threading.Event()

    def xdotool(self, *args):
        return subprocess.run(['xdotool', *args], env=self.env, capture_output=True, text=True, timeout=20).stdout

    def click(self, window, x, y):
        self.xdotool('mousemove', '--window', window, '--sync', str(x), str(y))
        self.xdotool('click', '1')
        time.sleep(0.2)

    def run(self):
        places = {str(d): (106 + 70 * ((d - 1) % 3), 147 + 70 * ((d - 1) // 3)) for d in range(1, 10)}
        places['0'] = (176, 357)
        while not self.stopping.is_set():
            windows = self.xdotool('search', '--onlyvisible', '--name', '^Enter PIN$').split()
            if not windows:
                time.sleep(0.1)
                continue
            time.sleep(0.5)
            with open(self.pin_file) as f:
                for digit in f.read().strip():
                    self.click(windows[0], *places[digit])
            self.click(windows[0], 199, 447)
            self.answered += 1
            while windows[0] in self.xdotool('search', '--onlyvisible', '--name', '^Enter PIN$').split() and \
                    not self.stopping.is_set():
                time.sleep(0.1)

    def stop(self):
        self.stopping.set()
        self.join(timeout=30)


def run(command, env, cwd=None):
    return subprocess.run(command, env=env, cwd=cwd, check=True, capture_output=True, text=True)


class PythonHost(unittest.TestCase):
    LIBRARY, WATCH, PIN_WINDOW, REGISTRY_SET, KIND = sys.argv[1:6] if len(sys.argv) > 5 else [None] * 5
    MODULE = sys.argv[6] if len(sys.argv) > 6 else None

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest('needs root to own the machine registry file')
        self.root = tempfile.mkdtemp(prefix='pki2-python-host-')
        self.addCleanup(shutil.rmtree, self.root, True)
        self.env = private_environment(self.root)
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        self.env['DISPLAY'] = self.xvfb.display
        self.work = os.path.join(self.root, 'work')
        os.makedirs(self.work)
        simulated_card.make_authority(self.work, self.env, 'Python Host CA')

    def machine_setting(self, value, data):
        run([self.REGISTRY_SET, 'HKLM', CARD_KSP_KEY, value, 'sz', data], self.env)

    def host_run(self, plan_items, pin, typist_class):
        """The host run with the plan, the PIN answered by the typist; its answers."""
        pin_file = os.path.join(self.root, 'pin')
        with open(pin_file, 'w') as f:
            f.write(pin)
        plan = os.path.join(self.root, 'plan.json')
        with open(plan, 'w') as f:
            json.dump(dict({'library': self.LIBRARY, 'work': self.work}, **plan_items), f)
        env = dict(self.env)
        # A user of their own for each enrolment: the certificate found is this one's.
        env['XDG_DATA_HOME'] = os.path.join(self.root, 'data', plan_items['container'])
        env['LD_PRELOAD'] = ':'.join(p for p in (os.environ.get('LD_PRELOAD'), os.path.abspath(self.WATCH)) if p)
        typist = typist_class(self.env, pin_file=pin_file)
        typist.start()
        try:
            out = subprocess.run([sys.executable, __file__, '--host', plan, masked(pin)], env=env, capture_output=True,
                                 text=True, timeout=240)
        finally:
            typist.stop()
        self.assertEqual(out.returncode, 0, out.stderr[-3000:])
        return json.loads(out.stdout.strip().split('\n')[-1]), typist, out

    def enrol(self, module, pin, cmf=None, provider=CARD_KSP, container='python host key', key_flag=1):
        self.machine_setting('Pkcs11Module', module)
        self.machine_setting('PinWindowModule', os.path.abspath(self.PIN_WINDOW))
        answers, typist, out = self.host_run({'cmf': cmf, 'provider': provider, 'container': container,
                                              'keyFlag': key_flag}, pin, PinTypist)
        for step in ('Initialize', 'CreateKey', 'CreateRequest', 'InstallCert', 'GetCert', 'GetPubKeyHashContainer',
                     'Uninitialize'):
            self.assertIn(step, answers, answers)
            self.assertEqual(answers[step]['result'], 0, (step, answers[step]))
        # The container's key is listed once, whichever specs open it.
        listed = answers['GetPubKeyHashContainer']
        self.assertEqual(len(listed['reply']['Hashes']), 1, listed)
        self.assertGreaterEqual(typist.answered, 1)
        checked = subprocess.run(['openssl', 'req', '-in', 'host.csr', '-verify', '-noout'], cwd=self.work,
                                 capture_output=True, text=True)
        self.assertIn('verify OK', checked.stdout + checked.stderr)
        with open(os.path.join(self.work, 'host.pem')) as f:
            issued = f.read()
        self.assertEqual(answers['GetCert']['reply']['X509PEM'].replace('\r', '').strip(), issued.strip())
        self.assertEqual(answers['left'], 0, 'blocks given back with the PIN in them')
        self.assertEqual(answers['copies'], 1, 'copies of the PIN in the host after "Uninitialize" with its '
                         'control: ' + out.stderr[-3000:])

    def test_enrols_on_softhsm2(self):
        self.softhsm2_token('python host')
        self.enrol(SOFTHSM, token_pin())

    def softhsm2_token(self, label):
        tokens = os.path.join(self.root, 'tokens')
        os.makedirs(tokens)
        with open(os.path.join(self.root, 'softhsm2.conf'), 'w') as f:
            f.write('directories.tokendir = %s\nobjectstore.backend = file\n' % tokens)
        self.env['SOFTHSM2_CONF'] = os.path.join(self.root, 'softhsm2.conf')
        run(['softhsm2-util', '--init-token', '--free', '--label', label, '--pin', token_pin(), '--so-pin',
             '24681357'], self.env)

    def test_keypad_pin_on_the_librarys_pkcs11_provider(self):
        self.softhsm2_token('keypad host')
        slots = run(['pkcs11-tool', '--module', SOFTHSM, '-L'], self.env).stdout
        reader = next(line.split(':', 1)[1].strip() for line in slots.splitlines() if line.startswith('Slot '))
        answers, clicker, out = self.host_run({'pkcs11Provider': SOFTHSM, 'reader': reader, 'container': 'keypad key',
                                               'provider': None, 'keyFlag': 1, 'guiOpts': 8}, token_pin(),
                                              KeypadClicker)
        for step in ('Initialize', 'CreateKey', 'CreateRequest', 'InstallCert', 'GetPubKeyHashContainer', 'GetCert 0',
                     'GetCert 1', 'GetCert 2', 'GetCertVal', 'Uninitialize'):
            self.assertIn(step, answers, answers)
            self.assertEqual(answers[step]['result'], 0, (step, answers[step]))
        self.assertEqual(answers['InstallRequest']['result'], 1, answers['InstallRequest'])
        with open(os.path.join(self.work, 'host.pem')) as f:
            issued = f.read().strip()
        self.assertEqual(len(answers['GetPubKeyHashContainer']['reply']['Hashes']), 1, answers)
        for i in range(3):
            self.assertEqual(answers['GetCert %d' % i]['reply']['X509PEM'].replace('\r', '').strip(), issued)
        # The key, the request and the certificate's installation each ask.
        self.assertGreaterEqual(clicker.answered, 3)
        self.assertEqual(answers['left'], 0, 'blocks given back with the PIN in them')
        self.assertEqual(answers['copies'], 1, 'copies of the PIN in the host after "Uninitialize" with its '
                         'control: ' + out.stderr[-3000:])

    def test_enrols_on_the_simulated_card(self):
        # Our module's settings: the simulated card's keys, and the key that
        # checks the authority's package the host hands over with the
        # certificate; a PIN of its own instead of the image's 123456, whose
        # digits the toolkit's own buffers hold as well.
        armoured = simulated_card.prepare(self.MODULE, self.env, self.work, token_pin(),
                                          os.path.join(self.root, 'Tarnel.log'))
        # Behind the key storage provider, and behind the maker's card CSP
        # with a signature key (AT_SIGNATURE), which the module makes an
        # application key that deciphers as well.
        for provider, container, flag in ((CARD_KSP, 'python host key', 1), ('TarnelCSP', 'python csp key', 1)):
            with self.subTest(provider=provider):
                self.enrol(os.path.abspath(self.MODULE), token_pin(), armoured, provider, container, flag)


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == '--host':
        host(sys.argv[2], sys.argv[3])
        sys.exit(0)
    import qel_unittest
    arguments = sys.argv[1:]
    sys.argv[1:] = []
    PythonHost.LIBRARY, PythonHost.WATCH, PythonHost.PIN_WINDOW, PythonHost.REGISTRY_SET, PythonHost.KIND = \
        arguments[:5]
    PythonHost.MODULE = arguments[5] if len(arguments) > 5 else None
    qel_unittest.main({'softhsm2': 'PythonHost.test_enrols_on_softhsm2',
                       'keypad': 'PythonHost.test_keypad_pin_on_the_librarys_pkcs11_provider'}.get(
                           PythonHost.KIND, 'PythonHost.test_enrols_on_the_simulated_card'))
